#include "Colvane/DragDrop/DragStarter.h"

#include "Colvane/DragDrop/DataObject.h"
#include "Colvane/Visual/ScriptBridge.h"
#include "Colvane/Visual/SciterWnd.h"
#include "Platform/Html/Drag.h"
#include "Platform/System/ThreadCheck.h"

namespace Visual {

void InstallDragDrop()
{
    SetDragStarter(&StartWindowDrag);
}

void UninstallDragDrop()
{
    SetDragStarter(nullptr);
}

std::string DragText(const DataObject& data)
{
    const FormatEtc format = TextFormat();
    StgMedium medium;
    if (data.GetData(&format, &medium) != Drop::Ok || !medium.data)
        return {};
    return *medium.data;
}

void StartWindowDrag(SciterWnd& source, const std::string& payload)
{
    COLVANE_DCHECK_UI_THREAD();
    Platform::Html::DragExchange& exchange = Platform::Html::DragExchange::Current();
    // A drag still running (its drop never came) ends before this one fills
    // the data object.
    exchange.End(false);
    const std::shared_ptr<DataObject> data = source.GetDragDropPair().data;
    data->Clear();
    data->AddFormat(TextFormat(), TextMedium(payload));
    exchange.Begin(
        source.GetHwnd(), [data] { return DragText(*data); }, [data](bool) { data->Clear(); });
}

}  // namespace Visual
