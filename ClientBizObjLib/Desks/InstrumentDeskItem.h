#pragma once
// One instrument on an instrument desk: the link to the instrument (kept by
// its ticker) and the desk that holds the item.
#include <memory>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2OneAssocAttr.h"

namespace Desks {

class InstrumentDesk;

class InstrumentDeskItem final : public Core::BizObjImpl<InstrumentDeskItem, Core::BizObj> {
public:
    Exchange::InstrumentAttr<InstrumentDeskItem, Exchange::Instrument, 0> Ticker;
    // Weak: the desk holds its items.
    Core::One2OneAssocAttr<InstrumentDeskItem, InstrumentDesk, Core::HoldWeak, 1> Desk;

    ~InstrumentDeskItem() override;
    static void DeclareAttrs(Decl& d);

    // Entering work mode starts the instrument's quote feed; an expired
    // instrument empties Ticker. Errors are logged, then Ticker is emptied.
    void OnModeChanged(Core::BizObjMode mode) override;

    // Makes the grids and forms that follow Ticker take up the instrument
    // once the link has resolved a ticker kept before the instrument existed
    // (a resolution by reading notifies nobody). Nothing when the instrument
    // shown is the one linked already, or when the ticker does not resolve.
    void ShowResolvedInstrument();

private:
    std::weak_ptr<Exchange::Instrument> shown_;
};

}  // namespace Desks
