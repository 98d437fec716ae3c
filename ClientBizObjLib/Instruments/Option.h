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
};

}  // namespace Exchange

// The series' class completes the link wherever options are made.
#include "ClientBizObjLib/Instruments/OptionSeries.h"  // IWYU pragma: keep
