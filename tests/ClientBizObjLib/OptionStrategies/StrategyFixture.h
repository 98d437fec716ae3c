#pragma once
// The strategy tests: the calculators' market (WF at 102 with 21 strikes 50
// to 150 by 5 in two series, CF with one series of three strikes, PF with
// puts only), a database holding the predefined templates, and monitors on
// them.
#include <filesystem>
#include <memory>
#include <cstring>
#include <string>

#include "ClientBizObjLib/OptionStrategies/Module.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategy.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyInstance.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyItem.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyMonitor.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyPosition.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/Persistent/SQLite/DbContext.h"
#include "CoreObjLib/Uuid.h"
#include "tests/ClientBizObjLib/OptionCharts/OptionChartFixture.h"

namespace StrategiesTest {

using OptionStrategies::OptionStrategy;
using OptionStrategies::OptionStrategyInstance;
using OptionStrategies::OptionStrategyItem;
using OptionStrategies::OptionStrategyMonitor;
using OptionStrategies::OptionStrategyPosition;

// The module's tables and its predefined templates.
class StrategyDb final : public Core::Persistent::DbContext {
public:
    using DbContext::DbContext;
    int CreateSchema() override
    {
        ExecuteScript(Domain::OptionStrategiesModule().tables.schema);
        return 1;
    }
    bool UpgradeFrom(int) override { return false; }
};

class StrategyFixture : public OptionChartsTest::OptionChartFixture {
protected:
    static void SetUpTestSuite()
    {
        OptionChartFixture::SetUpTestSuite();
        static const bool registered = [] {
            Core::Meta::RegisterClasses(Domain::OptionStrategiesClasses());
            Core::Meta::BizObjFactory::Instance().InitializeClasses();
            // The module's texts; its processes name classes of the program.
            std::string metainfo(Domain::OptionStrategiesModule().metainfo);
            for (std::size_t at; (at = metainfo.find("<Processes>")) != std::string::npos;)
                metainfo.erase(at, metainfo.find("</Processes>", at) + std::strlen("</Processes>") - at);
            Core::Meta::BizObjFactory::Instance().LoadMetainfo(metainfo);
            return true;
        }();
        (void)registered;
    }
    void SetUp() override
    {
        OptionChartFixture::SetUp();
        dir = std::filesystem::temp_directory_path() / ("strategies-" + Core::Uuid::New().ToString());
        std::filesystem::create_directories(dir);
        db = std::make_unique<StrategyDb>((dir / "client.db").string());
        Core::Meta::RegisterMappers(Domain::OptionStrategiesClasses(), *db);
        db->Initialize();
    }
    void TearDown() override
    {
        db->Shutdown();
        Core::Meta::ClassInfo<OptionStrategy>::Instance().SetMapper(nullptr);
        Core::Meta::ClassInfo<OptionStrategyItem>::Instance().SetMapper(nullptr);
        db.reset();
        std::filesystem::remove_all(dir);
        OptionChartFixture::TearDown();
    }

    // A working monitor on the instrument.
    static std::shared_ptr<OptionStrategyMonitor> Monitor(const std::string& base)
    {
        auto monitor = OptionStrategyMonitor::Create(Core::Uuid::New());
        monitor->BaseInstrument.Set(Instr(base));
        monitor->SetMode(Core::bomWork);
        return monitor;
    }
    static std::shared_ptr<OptionStrategy> Template(OptionStrategyMonitor& monitor, const std::string& name)
    {
        for (const auto& s : monitor.StrategyModels)
            if (s->Name.Get() == name)
                return s;
        return nullptr;
    }
    static std::shared_ptr<OptionStrategyInstance> Listed(OptionStrategyMonitor& monitor, const std::string& name)
    {
        for (const auto& i : monitor.StrategiesInstances)
            if (i->Strategy.Get()->Name.Get() == name)
                return i;
        return nullptr;
    }
    static std::vector<std::string> ListedNames(OptionStrategyMonitor& monitor)
    {
        std::vector<std::string> names;
        for (const auto& i : monitor.StrategiesInstances)
            names.push_back(i->Strategy.Get()->Name.Get());
        return names;
    }
    // A template of legs (kind, strike shift, shares, series shift), not
    // stored.
    struct Leg {
        const char* kind;
        int strikeShift;
        int shares;
        int seriesShift;
    };
    static std::shared_ptr<OptionStrategy> MakeTemplate(const std::string& name, std::initializer_list<Leg> legs)
    {
        auto s = OptionStrategy::Create(Core::Uuid::New());
        s->Name.Set(name);
        s->Items.MarkLoaded();
        for (const Leg& l : legs) {
            auto item = OptionStrategyItem::Create(Core::Uuid::New());
            item->InstrumentType.SetValueText(l.kind);
            item->StrikeShift.Set(l.strikeShift);
            item->Shares.Set(l.shares);
            item->SeriesShift.Set(l.seriesShift);
            s->Items.AddObject(item);
        }
        return s;
    }

    std::filesystem::path dir;
    std::unique_ptr<StrategyDb> db;
};

}  // namespace StrategiesTest
