#include "ClientBizObjLib/Instruments/Option.h"

#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Protocol/Packets/Records.h"

namespace Exchange {

void Option::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Series);
}

std::shared_ptr<Instrument> Option::GetBaseInstrument()
{
    return ParentInstrument.GetChecked()->GetBaseInstrument();
}

int Option::GetTypeCode() const
{
    return InstrumentType::Option;
}

bool Option::IsExpired(const Core::DateTime& now) const
{
    return ExpDate.Get() < now;
}

void Option::UpdateFromData(const InstrumentDataEx& record)
{
    const double strike = record.Strike.ToDouble();
    Strike.Set(strike);
    StrikeT.Set(strike);
    LotVolume.Set(record.LotVolume);
    BGM.Set(record.BGM.ToDouble());
}

namespace {

const IOptionPriceModel& Model()
{
    const IOptionPriceModel* model = PriceModel::Instance().GetModel();
    if (!model)
        QV_THROW("No option price model installed");
    return *model;
}

}  // namespace

void Option::CalcGreeks(double* price, double* delta, double* gamma, double* theta, double* vega, double* rho,
                        double* gGamma, double* vanna, double* charm, double* vomma, double* veta, double S,
                        double volatility, double rate, Core::DateTime now)
{
    if (S == 0)
        S = ParentInstrument.GetChecked()->Last.Get();
    if (S == 0)
        return;
    if (volatility == 0)
        volatility = Volatility.Get();
    if (now.is_not_a_date_time())
        now = Core::Now();
    Model().Calculate(S, Strike.Get(), IsPut.Get(), volatility, rate, now, ExpDate.Get(), price, delta, gamma, theta,
                      vega, rho, gGamma, vanna, charm, vomma, veta);
}

double Option::CalcImpVolatility(double S, double optionPrice, Core::DateTime now, double rate)
{
    if (S == 0)
        S = ParentInstrument.GetChecked()->Last.Get();
    if (optionPrice == 0)
        optionPrice = Last.Get();
    if (now.is_not_a_date_time())
        now = Core::Now();
    return Model().CalcImpVolatility(S, Volatility.Get(), Strike.Get(), IsPut.Get(), optionPrice, now, ExpDate.Get(),
                                     rate, PriceStep.Get());
}

}  // namespace Exchange
