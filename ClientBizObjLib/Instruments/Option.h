#pragma once
// An option: a call or a put on an underlying, filed into the series of its
// expiry date.
#include "ClientBizObjLib/Instruments/Instrument.h"

namespace Exchange {

class OptionSeries;

class Option final : public Core::BizObjImpl<Option, Instrument> {
public:
    // Weak: the series holds its options, not the other way round.
    Core::One2OneAssocAttr<Option, OptionSeries, Core::HoldWeak, 0> Series;

    static void DeclareAttrs(Decl& d);

    // The base of its underlying; an option without one throws.
    std::shared_ptr<Instrument> GetBaseInstrument() override;
    int GetTypeCode() const override;
    bool IsExpired(const Core::DateTime& now) const override;
    void CreateDerivedInstruments(InstrumentProvider&, const std::vector<InstrumentDataEx>&) override {}
    // Strike (also into StrikeT), LotVolume and BGM.
    void UpdateFromData(const InstrumentDataEx& record) override;

    // Prices the option with the installed model; a null pointer is a result
    // not wanted. S 0: the underlying's Last (no result at all while that is
    // 0); volatility 0: the option's own; now not a date: the service's time.
    void CalcGreeks(double* price, double* delta, double* gamma, double* theta, double* vega, double* rho,
                    double* gGamma, double* vanna, double* charm, double* vomma, double* veta, double S,
                    double volatility, double rate, Core::DateTime now);
    // The implied volatility in percent. S 0: the underlying's Last; option
    // price 0: the option's Last; now not a date: the service's time.
    double CalcImpVolatility(double S, double optionPrice, Core::DateTime now, double rate);
};

}  // namespace Exchange

// The series' class completes the link wherever options are made.
#include "ClientBizObjLib/Instruments/OptionSeries.h"  // IWYU pragma: keep
