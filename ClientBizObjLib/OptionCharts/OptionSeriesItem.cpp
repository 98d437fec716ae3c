#include "ClientBizObjLib/OptionCharts/OptionSeriesItem.h"

#include "ClientBizObjLib/Instruments/Instrument.h"
#include "ClientBizObjLib/OptionCharts/OptionSeriesChart.h"
#include "Platform/Signals/Signal.h"

namespace Charts {

void OptionSeriesItem::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, Chart, Core::Meta::NotStored);
    COLVANE_ATTR(d, Instrument, Core::Meta::NotStored);
}

void OptionSeriesItem::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    quotes_.disconnect();
    if (std::shared_ptr<Exchange::Instrument> instrument = Instrument.Get())
        quotes_ =
            instrument->GetQuoteSignal().connect([](const Exchange::Instrument&, const Exchange::QuoteChange&) {});
}

}  // namespace Charts
