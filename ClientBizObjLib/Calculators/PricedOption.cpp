#include "ClientBizObjLib/Calculators/PricedOption.h"

#include <algorithm>
#include <cmath>

#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "CoreObjLib/TimeService.h"

namespace Calculators {

bool PriceOption(Exchange::Option& option, double S, double volatility, const Core::DateTime& when, PricedValues& out)
{
    if (!(S > 0) || !std::isfinite(S))
        return false;
    const double strike = option.Strike.Get();
    const double intrinsic = option.IsPut.Get() ? std::max(0.0, strike - S) : std::max(0.0, S - strike);
    const Core::DateTime at = when.is_not_a_date_time() ? Core::Now() : when;
    PricedValues v;
    // Nothing of time left, no volatility, or inputs the model cannot price
    // (a strike of 0): the option is worth its exercise. A volatility of 0
    // is the row's own and is not replaced by the market's.
    double price = intrinsic;
    double rho = 0;
    double gammaChange = 0;
    if (option.ExpDate.Get() > at && volatility > 0)
        option.CalcGreeks(&price, &v.Delta, &v.Gamma, &v.Theta, &v.Vega, &rho, &gammaChange, nullptr, nullptr, nullptr,
                          nullptr, S, volatility, 0.0, at);
    v.TheorPrice = option.RoundToPriceStep(price);
    v.Premium = std::fabs(v.TheorPrice - intrinsic);
    v.RightPrice = option.PriceToMoney(v.TheorPrice);
    v.GGamma = 1000.0 * gammaChange;
    out = v;
    return true;
}

double MarketImpVolatility(const Exchange::Option& option, double S, double price, const Core::DateTime& when)
{
    const Exchange::IOptionPriceModel* model = Exchange::PriceModel::Instance().GetModel();
    if (!model || !(S > 0) || !(price > 0) || !std::isfinite(S) || !std::isfinite(price))
        return 0;
    const Exchange::ImpVolResult result =
        model->SolveImpVolatility(S, option.Strike.Get(), option.IsPut.Get(), price,
                                  when.is_not_a_date_time() ? Core::Now() : when, option.ExpDate.Get(), 0.0);
    return result.Status == Exchange::ImpVolStatus::Solved && std::isfinite(result.Volatility) ? result.Volatility : 0;
}

}  // namespace Calculators
