#include "Colvane/AppClasses.h"

#include <string>

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "ClientBizObjLib/Modules.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "ClientBizObjLib/DomainModule.h"
#include "Colvane/DragDrop/DropOnCustomOptionCalcPrc.h"
#include "Colvane/DragDrop/DragOptionDeskRowPrc.h"
#include "Colvane/DragDrop/DropOnInstrumentDeskPrc.h"
#include "Colvane/DragDrop/DragAggPositionPrc.h"
#include "Colvane/DragDrop/DropOnOptionChartPrc.h"
#include "Colvane/DragDrop/DropOnVolatilityChartPrc.h"
#include "Colvane/DragDrop/DragOptionStrategyInstancePrc.h"
#include "Colvane/DragDrop/DragPrc.h"
#include "Colvane/ExecStrategy/DropOnStrategyPrc.h"
#include "Colvane/ExecStrategy/DropOnStrategyProcessorPrc.h"
#include "Colvane/ImportExport/ImportExportPrc.h"
#include "Colvane/DragDrop/DragMarketDepthViewRecordPrc.h"
#include "Colvane/LoggerViewer/LoggerViewer.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Remote/MessageCenter.h"
#include "Colvane/Remote/ServerInfo.h"
#include "Colvane/Remote/SrvConsole.h"
#include "Colvane/Docking/Pane.h"
#include "Colvane/Docking/SaveLayout.h"
#include "Colvane/Settings/Settings.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ResourceData.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/SessionServices.h"

namespace Colvane {

namespace {

using Core::Meta::kAbstract;
using Core::Meta::kEarly;
using Core::Meta::kLate;
using Core::Meta::kReal;

const Core::Meta::ClassRow kApplicationClasses[] = {
    COLVANE_CLASS_ROW(Visual, Pane, kReal, kLate).Stored(),
    COLVANE_CLASS_ROW(Visual, WidgetConfig, kReal, kLate).Stored(),
    COLVANE_CLASS_ROW(Visual, SaveLayoutPrc, kReal, kLate),
    COLVANE_CLASS_ROW(Core, Settings, kReal, kEarly, Core::Settings::kOid).Stored().KeptAtLogin(),
    COLVANE_CLASS_ROW(LogView, LoggerViewItem, kReal, kLate),
    COLVANE_CLASS_ROW(LogView, LoggerViewer, kReal, kLate),
    COLVANE_CLASS_ROW(LogView, ShowLogFilePrc, kReal, kLate),
    COLVANE_CLASS_ROW(Visual, ImportExportPrc, kReal, kEarly),
    COLVANE_CLASS_ROW(Visual, ImportExportMgr, kReal, kLate),
    COLVANE_CLASS_ROW(Visual, DragPrc, kReal, kEarly),
    COLVANE_CLASS_ROW(Visual, DropPrc, kAbstract, kEarly),
    COLVANE_CLASS_ROW(Visual, DropInstrumentPrc, kReal, kEarly),
    COLVANE_CLASS_ROW(Desks, DropOnInstrumentDeskPrc, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, DragMarketDepthViewRecordPrc, kReal, kLate),
    COLVANE_CLASS_ROW(Desks, DragOptionDeskRowPrc, kReal, kLate),
    COLVANE_CLASS_ROW(Calculators, DropOnCustomOptionCalcPrc, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, DragAggPositionPrc, kReal, kLate),
    COLVANE_CLASS_ROW(Charts, DropOnVolatilityChartPrc, kReal, kLate),
    COLVANE_CLASS_ROW(Charts, DropOnOptionChartPrc, kReal, kEarly),
    COLVANE_CLASS_ROW(ExecStrategy, DropOnStrategyProcessorPrc, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, DropOnStrategyPrc, kReal, kLate),
    COLVANE_CLASS_ROW(OptionStrategies, DragOptionStrategyInstancePrc, kReal, kLate),
    COLVANE_CLASS_ROW(Remote, Client, kReal, kEarly, Remote::Client::kOid).Stored(),
    COLVANE_CLASS_ROW(Remote, ServerInfo, kReal, kLate).Stored(),
    COLVANE_CLASS_ROW(Remote, MessageCenter, kReal, kEarly, Remote::MessageCenter::kOid),
    COLVANE_CLASS_ROW(Remote, Message, kReal, kLate),
    COLVANE_CLASS_ROW(Remote, SrvConsole, kReal, kEarly, Remote::SrvConsole::kOid),
    COLVANE_CLASS_ROW(Remote, SrvConsoleRow, kReal, kLate),
};

}  // namespace

std::span<const Core::Meta::ClassRow> ApplicationClasses()
{
    return kApplicationClasses;
}

std::vector<Core::Meta::ClassRow> AllClassRows()
{
    std::vector<Core::Meta::ClassRow> rows(Core::Meta::ProgramClasses().begin(), Core::Meta::ProgramClasses().end());
    for (const Domain::DomainModule* module : Domain::Modules())
        rows.insert(rows.end(), module->classes.begin(), module->classes.end());
    rows.insert(rows.end(), ApplicationClasses().begin(), ApplicationClasses().end());
    return rows;
}

const Domain::Services& ProgramServices()
{
    // Each service is the process's one object, made on its first lookup.
    static const Domain::Services services{
        .Instruments = [] { return Exchange::InstrumentProvider::GetInstance(); },
        .Feed = []() -> Remote::RemoteDataFeed& { return Remote::RemoteDataFeed::Instance(); },
        .Money = [] { return Exchange::MoneyProcessor::GetInstance(); },
        .Orders = [] { return Exchange::OrderProcessor::GetInstance(); },
        .Prices = []() -> Exchange::PriceModel& { return Exchange::PriceModel::Instance(); },
        .Server = [] { return Remote::ServerPort::Shared(); },
    };
    return services;
}

void RegisterAllClasses()
{
    static const bool done = [] {
        Core::Meta::RegisterProgramClasses();
        for (const Domain::DomainModule* module : Domain::Modules())
            Core::Meta::RegisterClasses(module->classes);
        Core::Meta::RegisterClasses(ApplicationClasses());
        for (const Domain::DomainModule* module : Domain::Modules())
            module->install(Remote::SessionServices::Instance(), ProgramServices());
        return true;
    }();
    (void)done;
}

void LoadAllMetainfo()
{
    auto& factory = Core::Meta::BizObjFactory::Instance();
    factory.LoadMetainfo(Core::ResourceData::Load("metainfo", "xml"));
    for (const Domain::DomainModule* module : Domain::Modules())
        factory.LoadMetainfo(std::string(module->metainfo));
}

void RegisterMappers(Core::Persistent::IContext& context)
{
    Core::Meta::RegisterMappers(AllClassRows(), context);
}

}  // namespace Colvane
