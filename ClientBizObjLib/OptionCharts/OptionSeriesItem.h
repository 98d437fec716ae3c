#pragma once
// One option the series chart follows: while in work mode the item holds a
// subscription to its instrument's quotes (one connection, replaced on each
// entry into work mode), so the market keeps sending them; the quotes
// themselves change nothing in the chart, which reads the instruments when
// it refreshes its lines.
#include <memory>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "Platform/Signals/Connection.h"

namespace Charts {

class OptionSeriesChart;

class OptionSeriesItem final : public Core::BizObjImpl<OptionSeriesItem, Core::BizObj> {
public:
    Core::One2OneAssocAttr<OptionSeriesItem, OptionSeriesChart, Core::HoldWeak, 0> Chart;
    Exchange::InstrumentAttr<OptionSeriesItem, Exchange::Instrument, 1> Instrument;

    static void DeclareAttrs(Decl& d);
    void OnModeChanged(Core::BizObjMode mode) override;
    bool IsSubscribed() const { return quotes_.connected(); }

private:
    sigslot::scoped_connection quotes_;
};

}  // namespace Charts
