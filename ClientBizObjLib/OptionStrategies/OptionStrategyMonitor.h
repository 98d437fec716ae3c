#pragma once
// The option strategy monitor: every stored strategy template applied to one
// underlying and one of its option series, each instance valued, and the
// instances kept that pass the filters on template class, market outlook,
// loss limitation, time decay and volatility exposure. Inputs changed by the
// trader rebuild the list once; an optional timer revalues it at the
// underlying's last price. The pane keeps the base, the series' expiry, the
// shares, the filters and the auto-update settings, never the catalogue.
// UI thread only (the time service's timers and margin answers run there).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategy.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyInstance.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/SelectAttr.h"
#include "Platform/Signals/Connection.h"

namespace Core {
class ProcessCall;
}

namespace OptionStrategies {

class OptionStrategyMonitor final : public Core::BizObjImpl<OptionStrategyMonitor, Core::BizObj> {
public:
    enum MarketOutlook : std::int64_t { kBull = 1, kBearish = 2, kNeutral = 3 };
    enum LossKind : std::int64_t { kLimit = 1 };
    enum TimeKind : std::int64_t { kNegative = 1, kPositive = 2 };
    enum VolKind : std::int64_t { kUp = 1, kDown = 2 };
    static constexpr const char* kAllClasses = "[All]";
    static constexpr int kMaxShares = 1000000;
    static constexpr int kMaxAutoUpdatePeriod = 3600;
    static constexpr double kMaxPrice = 1e15;
    // Seconds a list built before its series was priced waits for it.
    static constexpr int kAwaitQuotesTicks = 10;

    Exchange::InstrumentAttr<OptionStrategyMonitor, Exchange::Instrument, 0> BaseInstrument;
    Core::DateTimeAttr<OptionStrategyMonitor, 1> CalcDate;
    Core::DoubleAttr<OptionStrategyMonitor, 2> BaseInstrumentPrice;
    Core::LongAttr<OptionStrategyMonitor, 3> Shares{1};
    Core::One2ManyAssocAttr<OptionStrategyMonitor, OptionStrategyInstance, 4> StrategiesInstances;
    Core::One2OneAssocAttr<OptionStrategyMonitor, OptionStrategyInstance, Core::HoldStrong, 5> SelectedInstance;
    Core::SelectAttr<OptionStrategyMonitor, 6> MarketFilter;
    Core::SelectAttr<OptionStrategyMonitor, 7> LossFilter;
    Core::SelectAttr<OptionStrategyMonitor, 8> TimeFilter;
    Core::SelectAttr<OptionStrategyMonitor, 9> VolFilter;
    Core::SelectAttr<OptionStrategyMonitor, 10> StrategiesClassFilter;
    Core::BoolAttr<OptionStrategyMonitor, 11> AutoUpdate;
    Core::IntAttr<OptionStrategyMonitor, 12> AutoUpdatePeriod{30};
    Core::One2ManyAssocAttr<OptionStrategyMonitor, OptionStrategy, 13> StrategyModels;
    Core::One2OneAssocAttr<OptionStrategyMonitor, Exchange::OptionSeries, Core::HoldWeak, 14> SelectedSeries;
    Core::DateTimeAttr<OptionStrategyMonitor, 15> SeriesExpDate;

    OptionStrategyMonitor();
    ~OptionStrategyMonitor() override;
    static void DeclareAttrs(Decl& d);

    void OnModeChanged(Core::BizObjMode mode) override;

    // Rebuilds the instance list; a template that cannot be valued is left
    // out with a log line and the others go on.
    void Refresh();
    bool PassesFilters(const OptionStrategyInstance& instance) const;
    void Reset();
    void RefreshIV();
    void RefreshGM();
    // Every stored template with its legs, in two queries.
    void ReloadStrategies();
    void SelectDefaultSeries();
    void UpdateSeriesExpDate();
    void RestartAutoUpdate();
    void OnAutoUpdateTimer();

    // How many times the list was rebuilt (benches and tests count storms).
    std::uint64_t RefreshCount() const noexcept { return refreshCount_; }
    bool IsAutoUpdateRunning() const { return autoUpdate_.connected(); }

private:
    void OnBaseInstrumentSet(std::shared_ptr<Exchange::Instrument>& instrument);
    bool OnCalcDateSet(Core::DateTime& stored, const Core::DateTime& value);
    bool OnBaseInstrumentPriceSet(double& stored, const double& value);
    bool OnSharesSet(int& stored, const int& value);
    void OnFilterChanged(const std::string& text, std::int64_t id);
    bool OnAutoUpdateSet(bool& stored, const bool& value);
    bool OnAutoUpdatePeriodSet(int& stored, const int& value);
    void OnSelectedSeriesSet(std::shared_ptr<Exchange::OptionSeries>& series);

    // Takes the instrument as the base: an option gives its underlying and
    // selects its series; a base with series gets its earliest (or the one
    // of SeriesExpDate) and their quotes; the price follows the base's Last.
    void AdoptBase(std::shared_ptr<Exchange::Instrument> instrument);
    void BuildClassList();
    // A series just subscribed has neither quotes nor volatilities yet: the
    // list built at once values its legs at their exercise. Once the
    // series is priced (or after a few seconds) the list is built again.
    void AwaitSeriesQuotes();
    bool SeriesUnpriced() const;
    bool InWork() const { return GetMode() == Core::bomWork; }

    bool RunReset(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);
    bool RunRefreshIV(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);
    bool RunRefreshGM(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);
    bool RunReloadStrategies(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);

    bool updating_ = false;
    bool timerUpdate_ = false;
    bool entered_ = false;
    std::uint64_t refreshCount_ = 0;
    sigslot::scoped_connection autoUpdate_;
    sigslot::scoped_connection awaitQuotes_;
    int awaitTicks_ = 0;
};

}  // namespace OptionStrategies
