// Every row of every domain module against the documented class list: the
// class registers as its row says, initialises, and has its metadata element
// in its module's fragment exactly where the documented metadata has one. A
// row marked Own() is a class of the program's own: a name the documented
// list does not have, registered and initialised, its metadata its module's.
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Modules.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/TimeService.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "tests/CoreObjLib/Registration/DocumentedClasses.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/SessionServices.h"
#include "tests/ClientBizObjLib/Support/ProcessServices.h"

// The application's processes that the fragments name (the program registers
// its own before it loads them): parsed, never run here.
namespace AppProcesses {

class DragPrc final : public Core::BizObjImpl<DragPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};

class DragOptionDeskRowPrc final : public Core::BizObjImpl<DragOptionDeskRowPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};

class DragOptionStrategyInstancePrc final : public Core::BizObjImpl<DragOptionStrategyInstancePrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};

class DropInstrumentPrc final : public Core::BizObjImpl<DropInstrumentPrc, Core::IProcess> {
public:
    Core::StringAttr<DropInstrumentPrc, 0> InstrumentPath;
    Core::StringAttr<DropInstrumentPrc, 1> AccountPath;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, InstrumentPath);
        COLVANE_ATTR(d, AccountPath);
    }
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};

class DropOnInstrumentDeskPrc final : public Core::BizObjImpl<DropOnInstrumentDeskPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};

class DragMarketDepthViewRecordPrc final : public Core::BizObjImpl<DragMarketDepthViewRecordPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};

class DropOnCustomOptionCalcPrc final : public Core::BizObjImpl<DropOnCustomOptionCalcPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};

class DragAggPositionPrc final : public Core::BizObjImpl<DragAggPositionPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};

class ImportExportPrc final : public Core::BizObjImpl<ImportExportPrc, Core::IProcess> {
public:
    Core::BoolAttr<ImportExportPrc, 0> IsImport;
    Core::StringAttr<ImportExportPrc, 1> Import2AttrPath;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, IsImport);
        COLVANE_ATTR(d, Import2AttrPath);
    }
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};

class DropOnOptionChartPrc final : public Core::BizObjImpl<DropOnOptionChartPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};

class DropOnVolatilityChartPrc final : public Core::BizObjImpl<DropOnVolatilityChartPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};

class DropOnStrategyProcessorPrc final : public Core::BizObjImpl<DropOnStrategyProcessorPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};

class DropOnStrategyPrc final : public Core::BizObjImpl<DropOnStrategyPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};

}  // namespace AppProcesses

namespace {

using Core::Meta::BizObjFactory;
using Core::Meta::ClassRow;

// Classes registered ahead of their subject's code: empty, so their
// documented metadata (processes, attribute texts) comes with that code.
const std::set<std::string_view> kStandIns = {"GraphItem"};

const DocumentedClass* FindDocumented(std::string_view name)
{
    for (const DocumentedClass& c : kDocumentedClasses)
        if (name == c.name)
            return &c;
    return nullptr;
}

bool MetainfoDocumented(std::string_view name)
{
    for (const char* documented : kDocumentedMetainfo)
        if (name == documented)
            return true;
    return false;
}

std::set<std::string> ElementsOf(std::string_view metainfo)
{
    boost::property_tree::ptree document;
    std::istringstream in{std::string(metainfo)};
    boost::property_tree::read_xml(in, document);
    std::set<std::string> classes;
    for (const auto& [tag, element] : document.get_child("Metainfo"))
        if (tag == "Object")
            classes.insert(element.get<std::string>("<xmlattr>.Class"));
    return classes;
}

class ModulesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Core::Meta::RegisterProgramClasses();
        // The server's time with its timers, as the program installs it
        // before the session (the data feed arms its check on it).
        Core::CoreServices::Instance().ReplaceTimeService(std::make_unique<Core::RemoteTimeService>());
        static const ClassRow appProcesses[] = {
            COLVANE_CLASS_ROW(AppProcesses, DragPrc, Core::Meta::kReal, Core::Meta::kEarly),
            COLVANE_CLASS_ROW(AppProcesses, DropOnInstrumentDeskPrc, Core::Meta::kReal, Core::Meta::kLate),
            COLVANE_CLASS_ROW(AppProcesses, DropInstrumentPrc, Core::Meta::kReal, Core::Meta::kEarly),
            COLVANE_CLASS_ROW(AppProcesses, DragMarketDepthViewRecordPrc, Core::Meta::kReal, Core::Meta::kLate),
            COLVANE_CLASS_ROW(AppProcesses, DragOptionDeskRowPrc, Core::Meta::kReal, Core::Meta::kLate),
            COLVANE_CLASS_ROW(AppProcesses, DragOptionStrategyInstancePrc, Core::Meta::kReal, Core::Meta::kLate),
            COLVANE_CLASS_ROW(AppProcesses, DropOnCustomOptionCalcPrc, Core::Meta::kReal, Core::Meta::kLate),
            COLVANE_CLASS_ROW(AppProcesses, DragAggPositionPrc, Core::Meta::kReal, Core::Meta::kLate),
            COLVANE_CLASS_ROW(AppProcesses, DropOnOptionChartPrc, Core::Meta::kReal, Core::Meta::kEarly),
            COLVANE_CLASS_ROW(AppProcesses, DropOnVolatilityChartPrc, Core::Meta::kReal, Core::Meta::kLate),
            COLVANE_CLASS_ROW(AppProcesses, ImportExportPrc, Core::Meta::kReal, Core::Meta::kEarly),
            COLVANE_CLASS_ROW(AppProcesses, DropOnStrategyProcessorPrc, Core::Meta::kReal, Core::Meta::kLate),
            COLVANE_CLASS_ROW(AppProcesses, DropOnStrategyPrc, Core::Meta::kReal, Core::Meta::kLate)};
        Core::Meta::RegisterClasses(appProcesses);
        for (const Domain::DomainModule* module : Domain::Modules())
            Core::Meta::RegisterClasses(module->classes);
        auto& factory = BizObjFactory::Instance();
        // What the program's own metadata, loaded first, gives the standard
        // processes that the fragments' processes take for granted.
        factory.LoadMetainfo(R"(<Metainfo><Object Class="DeletePrc"><Strings>
            <String name="Form">Common/MsgBoxQuestion.htm</String></Strings></Object></Metainfo>)");
        for (const Domain::DomainModule* module : Domain::Modules())
            factory.LoadMetainfo(std::string(module->metainfo));
    }
};

TEST_F(ModulesTest, EveryRowMatchesItsDocumentedClassAndInitialises)
{
    auto& factory = BizObjFactory::Instance();
    std::set<std::string_view> seen;
    for (const Domain::DomainModule* module : Domain::Modules()) {
        for (const ClassRow& row : module->classes) {
            SCOPED_TRACE(std::string(module->name) + ": " + row.name);
            EXPECT_TRUE(seen.insert(row.name).second) << "in two modules";
            // A domain class may be disabled by the server at login.
            EXPECT_FALSE(row.keptAtLogin);
            const DocumentedClass* doc = FindDocumented(row.name);
            Core::Meta::IClassInfo& info = row.classInfo();
            if (row.own) {
                EXPECT_EQ(doc, nullptr) << "a class of our own under a documented name";
                EXPECT_EQ(factory.FindClassInfo(row.name, false), &info);
                EXPECT_TRUE(info.IsInitialized());
                EXPECT_EQ(info.IsSingleton(), row.singletonOid != nullptr);
                continue;
            }
            ASSERT_NE(doc, nullptr) << "not a documented class (a class of our own is marked Own())";
            EXPECT_STREQ(row.ns, doc->ns);
            EXPECT_EQ(row.isAbstract, doc->abstract);
            EXPECT_EQ(row.priority, doc->priority);
            EXPECT_STREQ(row.singletonOid ? row.singletonOid : "", doc->oid);

            EXPECT_EQ(factory.FindClassInfo(row.name, false), &info);
            EXPECT_TRUE(info.IsInitialized());
            EXPECT_EQ(info.IsSingleton(), *doc->oid != '\0');
            if (*doc->oid) {
                EXPECT_EQ(info.GetSingletonOID().ToString(), doc->oid);
            }
            const Core::Meta::IClassInfo* parent = info.GetParent();
            EXPECT_EQ(parent ? parent->GetName() : std::string(), doc->parent);
        }
    }
}

TEST_F(ModulesTest, EachFragmentHoldsTheDocumentedElementsOfItsOwnClasses)
{
    for (const Domain::DomainModule* module : Domain::Modules()) {
        SCOPED_TRACE(module->name);
        const std::set<std::string> elements = ElementsOf(module->metainfo);
        std::set<std::string_view> own;
        for (const ClassRow& row : module->classes) {
            own.insert(row.name);
            SCOPED_TRACE(row.name);
            const bool documented = MetainfoDocumented(row.name);
            if (kStandIns.count(row.name)) {
                EXPECT_FALSE(elements.count(row.name)) << "a stand-in carries metadata";
            } else if (!row.own) {  // a class of our own may have an element or not
                EXPECT_EQ(elements.count(row.name) != 0, documented);
            }
        }
        for (const std::string& cls : elements)
            EXPECT_TRUE(own.count(cls)) << cls << ": element for a class of another module";
    }
}

TEST_F(ModulesTest, InstallingAModuleRegistersItsHandlersWithTheSession)
{
    Remote::SessionServices session;
    for (const Domain::DomainModule* module : Domain::Modules())
        module->install(session, ServicesTest::AccountServices());
    Remote::PacketHandlerRegistry packets;
    for (const auto& registerHandlers : session.RegisterPacketHandlers)
        registerHandlers(packets);
    // The schedule's packet 33, the data feed's 3 and 5, the order
    // processor's 10, 11 and 12.
    for (int id : {33, 3, 5, 10, 11, 12})
        EXPECT_NE(packets.GetFactory(static_cast<Remote::PacketId>(id)), nullptr) << id;
    // An account packet: the accounts take the account first, then the order
    // processor its orders and trades (the modules install in that order).
    using Exchange::MoneyProcessor;
    using Exchange::OrderProcessor;
    const Remote::PacketHandlerFactory<Remote::AddAccountResponse, MoneyProcessor,
                                       decltype(&MoneyProcessor::OnAddAccount)>
        accounts(MoneyProcessor::GetInstance().get(), &MoneyProcessor::OnAddAccount);
    const Remote::PacketHandlerFactory<Remote::AddAccountResponse, OrderProcessor,
                                       decltype(&OrderProcessor::OnAddAccount)>
        orders(OrderProcessor::GetInstance().get(), &OrderProcessor::OnAddAccount);
    ASSERT_EQ(packets.HandlerCount(Remote::AddAccountResponse::Id), 2u);
    EXPECT_TRUE(packets.GetFactory(Remote::AddAccountResponse::Id)->SameHandler(accounts));
    EXPECT_FALSE(packets.GetFactory(Remote::AddAccountResponse::Id)->SameHandler(orders));
}

}  // namespace
