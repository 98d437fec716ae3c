#include "Colvane/Shell/AppClasses.h"

#include <memory>

#include "Colvane/DragDrop/DragPrc.h"
#include "Colvane/ImportExport/ImportExportPrc.h"
#include "Colvane/LoggerViewer/LoggerViewer.h"
#include "Colvane/Shell/Pane.h"
#include "Colvane/Shell/Settings.h"
#include "CoreObjLib/Persistent/IContext.h"
#include "CoreObjLib/Persistent/SQLite/DbMapper.h"

namespace Colvane {

namespace {

using Core::Meta::kAbstract;
using Core::Meta::kReal;

const Core::Meta::ClassRow kApplicationClasses[] = {
    COLVANE_CLASS_ROW(Visual, Pane, kReal, 666),
    COLVANE_CLASS_ROW(Visual, WidgetConfig, kReal, 666),
    COLVANE_CLASS_ROW(Core, Settings, kReal, 0, Core::Settings::kOid),
    COLVANE_CLASS_ROW(LogView, LoggerViewItem, kReal, 666),
    COLVANE_CLASS_ROW(LogView, LoggerViewer, kReal, 666),
    COLVANE_CLASS_ROW(LogView, ShowLogFilePrc, kReal, 666),
    COLVANE_CLASS_ROW(Visual, ImportExportPrc, kReal, 0),
    COLVANE_CLASS_ROW(Visual, ImportExportMgr, kReal, 666),
    COLVANE_CLASS_ROW(Visual, DragPrc, kReal, 0),
    COLVANE_CLASS_ROW(Visual, DropPrc, kAbstract, 0),
    COLVANE_CLASS_ROW(Visual, DropInstrumentPrc, kReal, 0),
};

// In the order of the tables of the local database: Client, ServerInfo, Pane,
// OptionStrategy, OptionStrategyItem, WidgetConfig, Settings, ExchangeName.
const ClassInfoGetter kPersistentClasses[] = {
    &Core::Meta::ClassInfoOf<Visual::Pane>,
    &Core::Meta::ClassInfoOf<Visual::WidgetConfig>,
    &Core::Meta::ClassInfoOf<Core::Settings>,
};

}  // namespace

std::span<const Core::Meta::ClassRow> ApplicationClasses()
{
    return kApplicationClasses;
}

void RegisterAllClasses()
{
    Core::Meta::RegisterProgramClasses();
    Core::Meta::RegisterClasses(ApplicationClasses());
}

std::span<const ClassInfoGetter> PersistentClasses()
{
    return kPersistentClasses;
}

void RegisterMappers(Core::Persistent::IContext& context)
{
    for (auto classInfo : kPersistentClasses)
        context.RegisterMapper(classInfo(), std::make_unique<Core::Persistent::DbMapper>());
}

}  // namespace Colvane
