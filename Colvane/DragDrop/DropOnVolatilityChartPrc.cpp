#include "Colvane/DragDrop/DropOnVolatilityChartPrc.h"

#include "ClientBizObjLib/OptionCharts/VolatilityChart.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"

namespace Charts {

void DropOnVolatilityChartPrc::DeclareAttrs(Decl& d)
{
    d.Final();
}

bool DropOnVolatilityChartPrc::Run(Core::ProcessCall& call, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    const Core::IBizObjPtr target = call.selection.empty() ? nullptr : call.selection.front();
    auto chart = std::dynamic_pointer_cast<VolatilityChart>(target);
    if (!chart)
        QV_THROW("Wrong object provided - {}", target ? target->GetClassName() : std::string());
    // Every item is read and resolved before the first is added.
    const std::vector<Item> items = ReadItems();
    const std::size_t before = messages.size();
    for (const Item& item : items)
        chart->AddSeriesOf(std::dynamic_pointer_cast<Exchange::Instrument>(item.instrument), messages);
    return messages.size() == before;
}

}  // namespace Charts
