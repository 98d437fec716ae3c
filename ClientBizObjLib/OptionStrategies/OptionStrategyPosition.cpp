#include "ClientBizObjLib/OptionStrategies/OptionStrategyPosition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "ClientBizObjLib/Calculators/PricedOption.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyInstance.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyItem.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyMonitor.h"
#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "CoreObjLib/Uuid.h"
#include "Protocol/Packets/Enums.h"

namespace OptionStrategies {

using Exchange::InstrumentType;

void OptionStrategyPosition::DeclareAttrs(Decl& d)
{
    using Core::Meta::NotStored;
    d.Final();
    COLVANE_ATTR(d, StrategyInstance, NotStored);
    COLVANE_ATTR(d, Symbol, NotStored);
    COLVANE_ATTR(d, Shares, NotStored);
    COLVANE_ATTR(d, TPrice, NotStored);
    COLVANE_ATTR(d, IV, NotStored);
    COLVANE_ATTR(d, Premium, NotStored);
    COLVANE_ATTR(d, StrategyItem, NotStored);
}

std::shared_ptr<OptionStrategyPosition>
OptionStrategyPosition::Create(const std::shared_ptr<OptionStrategyInstance>& instance,
                               const std::shared_ptr<OptionStrategyItem>& item, const OptionStrategyMonitor& monitor)
{
    std::shared_ptr<Exchange::Instrument> instrument = item->FindInstrument(monitor);
    if (!instrument)
        return nullptr;
    // Checked: the leg's shares and the monitor's units are both the
    // trader's input.
    const std::int64_t shares = std::int64_t{item->Shares.Get()} * std::int64_t{monitor.Shares.Get()};
    if (shares > std::numeric_limits<int>::max() || shares < -std::numeric_limits<int>::max())
        QV_THROW("Shares {} x {} out of range", item->Shares.Get(), monitor.Shares.Get());
    auto position = Base::Create(Core::Uuid::New());
    position->StrategyInstance.Set(instance);
    position->StrategyItem.Set(item);
    position->Symbol.Set(instrument);
    instrument->SubscribeQuotes();
    position->Shares.Set(static_cast<int>(shares));
    return position;
}

double OptionStrategyPosition::PointValue() const
{
    std::shared_ptr<Exchange::Instrument> instrument = Symbol.Get();
    return instrument ? instrument->PriceToMoney(1.0) : 0.0;
}

void OptionStrategyPosition::AddValues(const Core::DateTime& date, LegSums& sums, double S)
{
    std::shared_ptr<Exchange::Instrument> instrument = Symbol.Get();
    if (!instrument)
        QV_THROW("Empty assoc called in attribute {}.{}:{}", "OptionStrategyPosition", "Symbol", GetOID().ToString());
    const double n = Shares.Get();
    switch (instrument->GetTypeCode()) {
    case InstrumentType::Equity:
    case InstrumentType::Futures: sums.delta += n; return;
    case InstrumentType::Option: break;
    default: return;
    }
    auto& option = static_cast<Exchange::Option&>(*instrument);
    if (S == 0)
        if (std::shared_ptr<Exchange::Instrument> underlying = option.ParentInstrument.Get())
            S = underlying->Last.Get();
    Calculators::PricedValues v;
    Calculators::PriceOption(option, S, option.Volatility.Get(), date, v);
    sums.delta += n * v.Delta;
    sums.gamma += n * v.Gamma;
    sums.theta += n * v.Theta;
    sums.vega += n * v.Vega;
    TPrice.Set(v.TheorPrice);
    const double strike = option.Strike.Get();
    const double intrinsic = std::max(0.0, option.IsPut.Get() ? strike - S : S - strike);
    Premium.Set(std::fabs(v.TheorPrice - intrinsic) * n);
    sums.premium += Premium.Get();
    sums.theor += n * v.TheorPrice;
    const double quote = n <= 0 ? option.Bid.Get() : option.Ask.Get();
    // Without the quote the leg would trade at, the strategy has no market
    // price at all.
    if (quote == 0)
        sums.marketMissing = true;
    else
        sums.market += quote * n;
}

void OptionStrategyPosition::UpdateIV(double S, const Core::DateTime& date)
{
    auto option = std::dynamic_pointer_cast<Exchange::Option>(Symbol.Get());
    if (!option)
        return;
    const double last = option->Last.Get();
    double iv = 0;
    if (last != 0) {
        if (S == 0)
            if (std::shared_ptr<Exchange::Instrument> underlying = option->ParentInstrument.Get())
                S = underlying->Last.Get();
        const Exchange::IOptionPriceModel* model = Exchange::PriceModel::Instance().GetModel();
        if (model && S > 0) {
            const Core::DateTime when = date.is_not_a_date_time() ? Core::Now() : date;
            const Exchange::ImpVolResult result = model->SolveImpVolatility(
                S, option->Strike.Get(), option->IsPut.Get(), last, when, option->ExpDate.Get(), 0.0);
            if (result.Status == Exchange::ImpVolStatus::Solved)
                iv = result.Volatility;
        }
    }
    IV.Set(iv);
}

double OptionStrategyPosition::PLAtExpiry(double S, const Core::DateTime& at) const
{
    std::shared_ptr<Exchange::Instrument> instrument = Symbol.Get();
    if (!instrument)
        QV_THROW("Empty assoc called in attribute {}.{}:{}", "OptionStrategyPosition", "Symbol", GetOID().ToString());
    const double n = Shares.Get();
    const double k = instrument->PriceToMoney(1.0);
    switch (instrument->GetTypeCode()) {
    case InstrumentType::Equity:
    case InstrumentType::Futures: return (S - instrument->Last.Get()) * n * k;
    case InstrumentType::Option: break;
    default: QV_THROW("Type {} not implemented", instrument->GetClassName());
    }
    auto& option = static_cast<Exchange::Option&>(*instrument);
    const double strike = option.Strike.Get();
    const bool put = option.IsPut.Get();
    double value = std::max(0.0, put ? strike - S : S - strike);
    // A later series is still alive at the valuation date: the model values
    // it there with its own volatility (at S = 0 its limit is its exercise).
    if (S > 0 && !at.is_not_a_date_time() && option.ExpDate.Get() > at && option.Volatility.Get() > 0) {
        double price = value;
        option.CalcGreeks(&price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, S, option.Volatility.Get(), 0.0, at);
        value = price;
    }
    return (value - TPrice.Get()) * n * k;
}

}  // namespace OptionStrategies
