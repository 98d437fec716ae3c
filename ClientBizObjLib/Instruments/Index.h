#pragma once
// An index: an underlying of futures and options, its own base.
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"

namespace Exchange {

class Index final : public Core::BizObjImpl<Index, InstrumentWithOptions> {
public:
    std::shared_ptr<Instrument> GetBaseInstrument() override;
    int GetTypeCode() const override;
};

}  // namespace Exchange
