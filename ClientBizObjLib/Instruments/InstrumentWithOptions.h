#pragma once
// An instrument that options are written on: it keeps their series, one per
// expiry date, and builds its derived instruments from the server's records.
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/One2ManyAssocMapAttr.h"

namespace Exchange {

class OptionSeries;

class InstrumentWithOptions
    : public Core::BizObjImpl<InstrumentWithOptions, Instrument, Core::Meta::ClassKind::Abstract> {
public:
    Core::One2ManyAssocMapAttr<InstrumentWithOptions, Core::DateTime, Exchange::OptionSeries, 0> OptionSeries;
    Core::IntAttr<InstrumentWithOptions, 1> OptionSeriesCount;

    static void DeclareAttrs(Decl& d);

    // Files an option into the series of its expiry (made on demand).
    void AddDerivedInstrument(const std::shared_ptr<Instrument>& instrument) override;
    // Takes an option out of its series; a series left empty is dropped.
    void RemoveDerivedInstrument(const std::shared_ptr<Instrument>& instrument) override;
    std::shared_ptr<Instrument> GetBaseInstrument() override { return ParentInstrument.Get(); }
    // Futures records are built with their own children; any other record
    // is an option group.
    void CreateDerivedInstruments(InstrumentProvider& provider, const std::vector<InstrumentDataEx>& children) override;
    int GetOptionSeriesCount() const override { return OptionSeriesCount.Get(); }

    // Builds the options of one group record and attaches each.
    void CreateOptionGroup(InstrumentProvider& provider, const InstrumentDataEx& group);
    // Adds the instrument to Derived (filing an option) and registers it with
    // the catalogue. An instrument already derived from this one (a re-sent
    // record) is not added twice.
    void AttachDerived(InstrumentProvider& provider, const std::shared_ptr<Instrument>& instrument);

protected:
    InstrumentWithOptions() = default;
};

// The series a view shows by default: the nearest one that does not expire
// on now's day (a series on its last day prices with hours left, its
// volatilities run wild); without one the nearest not yet expired, else the
// first. Null when the underlying has no series.
std::shared_ptr<Exchange::OptionSeries> DefaultSeries(const InstrumentWithOptions& underlying,
                                                      const Core::DateTime& now);

}  // namespace Exchange

// The series' class completes the collection of series wherever the class is used.
#include "ClientBizObjLib/Instruments/OptionSeries.h"  // IWYU pragma: keep
