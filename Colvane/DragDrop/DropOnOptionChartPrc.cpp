#include "Colvane/DragDrop/DropOnOptionChartPrc.h"

#include "ClientBizObjLib/OptionCharts/OptionChart.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"

namespace Charts {

void DropOnOptionChartPrc::DeclareAttrs(Decl& d)
{
    d.Final();
}

bool DropOnOptionChartPrc::Run(Core::ProcessCall& call, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    const Core::IBizObjPtr target = call.selection.empty() ? nullptr : call.selection.front();
    auto chart = std::dynamic_pointer_cast<OptionChart>(target);
    if (!chart)
        QV_THROW("Wrong object provided - {}", target ? target->GetClassName() : std::string());
    std::vector<OptionChart::DroppedItem> items;
    for (const Item& item : ReadItems())
        items.push_back({std::dynamic_pointer_cast<Exchange::Instrument>(item.instrument), item.shares, item.price});
    return chart->DropInstruments(items, messages);
}

}  // namespace Charts
