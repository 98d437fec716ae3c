// The strategy monitor on one core: a refresh of the 23 predefined templates
// (read again from the database, two queries) on a futures with 3 series of
// 41 strikes; an auto-update tick revaluing the listed instances; and a
// drop of the futures on a working monitor, whose refreshes are counted.
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "ClientBizObjLib/Accounting/Module.h"
#include "ClientBizObjLib/Calculators/Module.h"
#include "ClientBizObjLib/Execution/Module.h"
#include "ClientBizObjLib/OptionCharts/Module.h"
#include "ClientBizObjLib/OptionStrategies/Module.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyMonitor.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/Persistent/SQLite/DbContext.h"
#include "tests/ClientBizObjLib/Support/OptionMarket.h"

namespace {

using OptionsTest::OptionMarket;
using OptionsTest::Quote;
using OptionStrategies::OptionStrategyMonitor;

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

struct Market {
    Market()
    {
        InstrumentsTest::RegisterClasses();
        Core::Meta::RegisterClasses(Domain::ExecutionClasses());
        Core::Meta::RegisterClasses(Domain::AccountingClasses());
        Core::Meta::RegisterClasses(Domain::CalculatorsClasses());
        Core::Meta::RegisterClasses(Domain::OptionChartsClasses());
        Core::Meta::RegisterClasses(Domain::OptionStrategiesClasses());
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
        Core::Meta::BizObjFactory::Instance().LoadMetainfo(
            R"(<Metainfo><Object Class="OptionStrategyMonitor"><Strings>
            <StringsSection name="MarketFilter"><String name="0">None</String></StringsSection>
            <StringsSection name="LossFilter"><String name="0">None</String></StringsSection>
            <StringsSection name="TimeFilter"><String name="0">None</String></StringsSection>
            <StringsSection name="VolFilter"><String name="0">None</String></StringsSection>
            </Strings></Object></Metainfo>)");
        const auto strikes = OptionMarket::Strikes(100, 300, 5);
        market.List("BFUT", {{30, strikes, strikes}, {60, strikes, strikes}, {90, strikes, strikes}});
        market.Send("BFUT", Quote{.bid = 199, .ask = 201, .last = 200});
        for (const std::string side : {"BFUTC1-", "BFUTP1-", "BFUTC2-", "BFUTP2-", "BFUTC3-", "BFUTP3-"})
            for (double k : strikes)
                market.Send(side + std::to_string(static_cast<int>(k)),
                            Quote{.bid = 4, .ask = 5, .last = 4.5, .volatility = 30});
        dir = std::filesystem::temp_directory_path() / ("strategies-bench-" + Core::Uuid::New().ToString());
        std::filesystem::create_directories(dir);
        db = std::make_unique<StrategyDb>((dir / "client.db").string());
        Core::Meta::RegisterMappers(Domain::OptionStrategiesClasses(), *db);
        db->Initialize();
    }
    ~Market()
    {
        db->Shutdown();
        std::filesystem::remove_all(dir);
    }
    OptionsTest::FakeSteadyClock clock;
    OptionMarket market;
    OptionsTest::SteppedTime time{
        boost::posix_time::ptime(boost::posix_time::second_clock::local_time().date(), boost::posix_time::hours(12))};
    std::filesystem::path dir;
    std::unique_ptr<StrategyDb> db;
};

Market& TheMarket()
{
    static Market m;
    return m;
}

std::shared_ptr<OptionStrategyMonitor> Working()
{
    auto monitor = OptionStrategyMonitor::Create(Core::Uuid::New());
    monitor->BaseInstrument.Set(OptionMarket::Find("BFUT"));
    monitor->SetMode(Core::bomWork);
    return monitor;
}

void BM_Refresh(benchmark::State& state)
{
    TheMarket();
    auto monitor = Working();
    for (auto _ : state)
        monitor->Refresh();
    state.counters["instances"] = static_cast<double>(monitor->StrategiesInstances.GetCount());
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);

void BM_AutoUpdateTick(benchmark::State& state)
{
    TheMarket();
    auto monitor = Working();
    for (auto _ : state)
        monitor->OnAutoUpdateTimer();
    state.counters["instances"] = static_cast<double>(monitor->StrategiesInstances.GetCount());
}
BENCHMARK(BM_AutoUpdateTick)->Unit(benchmark::kMicrosecond);

void BM_DropRefreshes(benchmark::State& state)
{
    TheMarket();
    auto monitor = Working();
    std::uint64_t refreshes = 0;
    for (auto _ : state) {
        const std::uint64_t before = monitor->RefreshCount();
        monitor->BaseInstrument.Set(OptionMarket::Find("BFUT"));
        refreshes = monitor->RefreshCount() - before;
    }
    state.counters["refreshes_per_drop"] = static_cast<double>(refreshes);
}
BENCHMARK(BM_DropRefreshes)->Unit(benchmark::kMillisecond);

}  // namespace
