#include "Colvane/Shell/AppClasses.h"

#include <memory>

#include "Colvane/DragDrop/DragPrc.h"
#include "Colvane/ImportExport/ImportExportPrc.h"
#include "Colvane/LoggerViewer/LoggerViewer.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Remote/MessageCenter.h"
#include "Colvane/Remote/NeighbourClasses.h"
#include "Colvane/Remote/ServerInfo.h"
#include "Colvane/Remote/SessionSchedule.h"
#include "Colvane/Remote/SrvConsole.h"
#include "Colvane/Shell/Pane.h"
#include "Colvane/Docking/SaveLayout.h"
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
    COLVANE_CLASS_ROW(Visual, SaveLayoutPrc, kReal, 666),
    COLVANE_CLASS_ROW(Core, Settings, kReal, 0, Core::Settings::kOid),
    COLVANE_CLASS_ROW(LogView, LoggerViewItem, kReal, 666),
    COLVANE_CLASS_ROW(LogView, LoggerViewer, kReal, 666),
    COLVANE_CLASS_ROW(LogView, ShowLogFilePrc, kReal, 666),
    COLVANE_CLASS_ROW(Visual, ImportExportPrc, kReal, 0),
    COLVANE_CLASS_ROW(Visual, ImportExportMgr, kReal, 666),
    COLVANE_CLASS_ROW(Visual, DragPrc, kReal, 0),
    COLVANE_CLASS_ROW(Visual, DropPrc, kAbstract, 0),
    COLVANE_CLASS_ROW(Visual, DropInstrumentPrc, kReal, 0),
    COLVANE_CLASS_ROW(Remote, Client, kReal, 0, Remote::Client::kOid),
    COLVANE_CLASS_ROW(Remote, ServerInfo, kReal, 666),
    COLVANE_CLASS_ROW(Remote, MessageCenter, kReal, 0, Remote::MessageCenter::kOid),
    COLVANE_CLASS_ROW(Remote, Message, kReal, 666),
    COLVANE_CLASS_ROW(Remote, SrvConsole, kReal, 0, Remote::SrvConsole::kOid),
    COLVANE_CLASS_ROW(Remote, SrvConsoleRow, kReal, 666),
    COLVANE_CLASS_ROW(Remote, SessionSchedule, kReal, 0, Remote::SessionSchedule::kOid),
    COLVANE_CLASS_ROW(Exchange, MoneyProcessor, kReal, 0, Exchange::MoneyProcessor::kOid),
    COLVANE_CLASS_ROW(Exchange, OrderProcessor, kReal, 0, Exchange::OrderProcessor::kOid),
    COLVANE_CLASS_ROW(Exchange, MMGuarantyViewer, kReal, 0, Exchange::MMGuarantyViewer::kOid),
    COLVANE_CLASS_ROW(Exchange, OrderStatusHistory, kReal, 0, Exchange::OrderStatusHistory::kOid),
    COLVANE_CLASS_ROW(Exchange, OrderStatus, kReal, 666),
    COLVANE_CLASS_ROW(Exchange, MMGuarantyItem, kReal, 666),
    COLVANE_CLASS_ROW(Exchange, AggPosition, kReal, 666),
    COLVANE_CLASS_ROW(Exchange, GraphItem, kReal, 666),
};

// In the order of the tables of the local database: Client, ServerInfo, Pane,
// OptionStrategy, OptionStrategyItem, WidgetConfig, Settings, ExchangeName.
const ClassInfoGetter kPersistentClasses[] = {
    &Core::Meta::ClassInfoOf<Remote::Client>, &Core::Meta::ClassInfoOf<Remote::ServerInfo>,
    &Core::Meta::ClassInfoOf<Visual::Pane>,   &Core::Meta::ClassInfoOf<Visual::WidgetConfig>,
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
