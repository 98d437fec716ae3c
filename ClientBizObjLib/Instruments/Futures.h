#pragma once
// A futures contract: on an index or an equity, or stand-alone.
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"

namespace Exchange {

class Futures final : public Core::BizObjImpl<Futures, InstrumentWithOptions> {
public:
    // Its underlying's base; a futures without an underlying is its own base.
    std::shared_ptr<Instrument> GetBaseInstrument() override;
    int GetTypeCode() const override;
    bool IsExpired(const Core::DateTime& now) const override;
    // Every child is an option group.
    void CreateDerivedInstruments(InstrumentProvider& provider, const std::vector<InstrumentDataEx>& children) override;
    // ExpDate, LotVolume and BGM.
    void UpdateFromData(const InstrumentDataEx& record) override;
};

}  // namespace Exchange
