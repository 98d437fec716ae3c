#pragma once
// An equity: an underlying of futures and options, its own base.
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"

namespace Exchange {

class Equity final : public Core::BizObjImpl<Equity, InstrumentWithOptions> {
public:
    std::shared_ptr<Instrument> GetBaseInstrument() override;
    int GetTypeCode() const override;
};

}  // namespace Exchange
