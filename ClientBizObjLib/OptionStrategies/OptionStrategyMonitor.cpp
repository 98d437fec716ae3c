#include "ClientBizObjLib/OptionStrategies/OptionStrategyMonitor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/Condition.h"
#include "CoreObjLib/ErrorText.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Enums.h"

namespace OptionStrategies {

namespace {

// Raised for the life of one operation, lowered on every exit.
class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ScopedFlag() { flag_ = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace

OptionStrategyMonitor::OptionStrategyMonitor() = default;

OptionStrategyMonitor::~OptionStrategyMonitor() = default;

void OptionStrategyMonitor::DeclareAttrs(Decl& d)
{
    using Core::Meta::NotStored;
    // The pane keeps what the trader chose; the catalogue lives in the
    // database and the list is rebuilt.
    COLVANE_ATTR(d, BaseInstrument).SetSetterHook(&OptionStrategyMonitor::OnBaseInstrumentSet);
    COLVANE_ATTR(d, CalcDate, NotStored).SetSetterHook(&OptionStrategyMonitor::OnCalcDateSet);
    COLVANE_ATTR(d, BaseInstrumentPrice, NotStored).SetSetterHook(&OptionStrategyMonitor::OnBaseInstrumentPriceSet);
    COLVANE_ATTR(d, Shares).SetSetterHook(&OptionStrategyMonitor::OnSharesSet);
    COLVANE_ATTR(d, StrategiesInstances, NotStored);
    COLVANE_ATTR(d, SelectedInstance, NotStored);
    COLVANE_ATTR(d, MarketFilter).UseEnumSection().SetValueSetHook(&OptionStrategyMonitor::OnFilterChanged);
    COLVANE_ATTR(d, LossFilter).UseEnumSection().SetValueSetHook(&OptionStrategyMonitor::OnFilterChanged);
    COLVANE_ATTR(d, TimeFilter).UseEnumSection().SetValueSetHook(&OptionStrategyMonitor::OnFilterChanged);
    COLVANE_ATTR(d, VolFilter).UseEnumSection().SetValueSetHook(&OptionStrategyMonitor::OnFilterChanged);
    COLVANE_ATTR(d, StrategiesClassFilter, NotStored).SetValueSetHook(&OptionStrategyMonitor::OnFilterChanged);
    COLVANE_ATTR(d, AutoUpdate).SetSetterHook(&OptionStrategyMonitor::OnAutoUpdateSet);
    COLVANE_ATTR(d, AutoUpdatePeriod).SetSetterHook(&OptionStrategyMonitor::OnAutoUpdatePeriodSet);
    COLVANE_ATTR(d, StrategyModels, NotStored);
    COLVANE_ATTR(d, SelectedSeries, NotStored).SetSetterHook(&OptionStrategyMonitor::OnSelectedSeriesSet);
    COLVANE_ATTR(d, SeriesExpDate);
    for (const auto& [name, action] : {std::pair{"Reset", &OptionStrategyMonitor::RunReset},
                                       std::pair{"RefreshIV", &OptionStrategyMonitor::RunRefreshIV},
                                       std::pair{"RefreshGM", &OptionStrategyMonitor::RunRefreshGM},
                                       std::pair{"ReloadStrategies", &OptionStrategyMonitor::RunReloadStrategies}}) {
        auto process = Core::InnerProcess::Make<OptionStrategyMonitor>(action);
        process->Name = name;
        process->IsHidden.Set(true);
        d.GetClassInfo().RegisterProcess(process);
    }
}

// ---- hooks ----

void OptionStrategyMonitor::OnBaseInstrumentSet(std::shared_ptr<Exchange::Instrument>& instrument)
{
    if (!InWork() || updating_ || !instrument)
        return;
    COLVANE_DCHECK_UI_THREAD();
    {
        ScopedFlag updating(updating_);
        AdoptBase(instrument);
    }
    Refresh();
    AwaitSeriesQuotes();
}

bool OptionStrategyMonitor::SeriesUnpriced() const
{
    std::shared_ptr<Exchange::OptionSeries> series = SelectedSeries.Get();
    if (!series)
        return false;
    for (const auto& [strike, call] : series->Calls)
        if (!(call->Volatility.Get() > 0))
            return true;
    for (const auto& [strike, put] : series->Puts)
        if (!(put->Volatility.Get() > 0))
            return true;
    return false;
}

void OptionStrategyMonitor::AwaitSeriesQuotes()
{
    awaitQuotes_.disconnect();
    if (!SeriesUnpriced())
        return;
    awaitTicks_ = 0;
    Core::TimerSignal& timer =
        Core::GetTimeService().AddTimer(Core::Now() + boost::posix_time::seconds(1), boost::posix_time::seconds(1));
    awaitQuotes_ = timer.connect([this](const Core::DateTime&) {
        if (SeriesUnpriced() && ++awaitTicks_ < kAwaitQuotesTicks)
            return;
        awaitQuotes_.disconnect();
        if (!InWork())
            return;
        try {
            Refresh();
        } catch (...) {
            spdlog::error("Option strategy monitor: the list could not be built: {}", Core::CurrentErrorText());
        }
    });
}

void OptionStrategyMonitor::AdoptBase(std::shared_ptr<Exchange::Instrument> instrument)
{
    if (auto option = std::dynamic_pointer_cast<Exchange::Option>(instrument)) {
        SelectedSeries.Set(option->Series.Get());
        instrument = option->ParentInstrument.Get();
        BaseInstrument.Set(instrument);
    } else if (instrument->GetOptionSeriesCount() > 0) {
        auto withOptions = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(instrument);
        // The series the trader had (a restored pane names its expiry),
        // else the earliest.
        std::shared_ptr<Exchange::OptionSeries> chosen;
        const Core::DateTime wanted = SeriesExpDate.Get();
        std::shared_ptr<Exchange::OptionSeries> current = SelectedSeries.Get();
        if (current && current->ParentInstrument.Get() == instrument)
            chosen = current;
        else if (!wanted.is_not_a_date_time() && withOptions)
            chosen = withOptions->OptionSeries.FindByKey(wanted);
        if (!chosen && withOptions)
            chosen = Exchange::DefaultSeries(*withOptions, Core::Now());
        if (chosen) {
            SelectedSeries.Set(chosen);
            for (const auto& [strike, call] : chosen->Calls)
                call->SubscribeQuotes();
            for (const auto& [strike, put] : chosen->Puts)
                put->SubscribeQuotes();
        }
    }
    if (std::shared_ptr<Exchange::Instrument> base = BaseInstrument.Get()) {
        base->SubscribeQuotes();
        BaseInstrumentPrice.Set(base->Last.Get());
    }
    UpdateSeriesExpDate();
}

bool OptionStrategyMonitor::OnCalcDateSet(Core::DateTime& stored, const Core::DateTime& value)
{
    stored = value;
    if (InWork() && !updating_)
        Refresh();
    return true;
}

bool OptionStrategyMonitor::OnBaseInstrumentPriceSet(double& stored, const double& value)
{
    // Beyond this the payoff 10 % above the price, times the legs' shares,
    // is no longer a number.
    if (!(std::fabs(value) <= kMaxPrice))
        QV_THROW("'BaseInstrumentPrice' must be a number up to {}, not {}", kMaxPrice, value);
    stored = value;
    if (!InWork())
        return true;
    if (!updating_ && !timerUpdate_) {
        // Typed by the trader: the list answers a what-if at that price.
        autoUpdate_.disconnect();
        if (AutoUpdate.Get())
            AutoUpdate.Set(false);
        Refresh();
        if (!InWork())
            return true;
    }
    if (!AutoUpdate.Get() && !AutoUpdatePeriod.IsReadOnly())
        AutoUpdatePeriod.SetReadOnly(true);
    return true;
}

bool OptionStrategyMonitor::OnSharesSet(int& stored, const int& value)
{
    if (value == 0 || value > kMaxShares || value < -kMaxShares)
        QV_THROW("'Shares' must be between -{} and {} and not 0, not {}", kMaxShares, kMaxShares, value);
    stored = value;
    if (InWork() && !updating_)
        Refresh();
    return true;
}

void OptionStrategyMonitor::OnFilterChanged(const std::string&, std::int64_t)
{
    if (InWork() && !updating_)
        Refresh();
}

bool OptionStrategyMonitor::OnAutoUpdateSet(bool& stored, const bool& value)
{
    stored = value;
    AutoUpdatePeriod.SetReadOnly(!value);
    if (InWork() && BaseInstrument.Get())
        RestartAutoUpdate();
    return true;
}

bool OptionStrategyMonitor::OnAutoUpdatePeriodSet(int& stored, const int& value)
{
    if (value < 0 || value > kMaxAutoUpdatePeriod)
        QV_THROW("'AutoUpdatePeriod' must be 0 (off) or 1 to {} seconds, not {}", kMaxAutoUpdatePeriod, value);
    stored = value;
    if (InWork() && BaseInstrument.Get())
        RestartAutoUpdate();
    return true;
}

void OptionStrategyMonitor::OnSelectedSeriesSet(std::shared_ptr<Exchange::OptionSeries>& series)
{
    if (!InWork() || updating_)
        return;
    if (series) {
        for (const auto& [strike, call] : series->Calls)
            call->SubscribeQuotes();
        for (const auto& [strike, put] : series->Puts)
            put->SubscribeQuotes();
    }
    UpdateSeriesExpDate();
    Refresh();
    AwaitSeriesQuotes();
}

void OptionStrategyMonitor::BuildClassList()
{
    std::set<std::string> classes;
    for (const auto& strategy : StrategyModels)
        classes.insert(strategy->StrategyClass.Get());
    std::vector<std::string> texts{kAllClasses};
    texts.insert(texts.end(), classes.begin(), classes.end());
    std::string current = StrategiesClassFilter.GetValueText();
    if (std::find(texts.begin(), texts.end(), current) == texts.end())
        current = kAllClasses;
    StrategiesClassFilter.SetValueList(texts, current);
}

void OptionStrategyMonitor::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    // Back from editing the catalogue (add, copy, delete): the list shows
    // the change; the inputs stay.
    if (entered_) {
        ReloadStrategies();
        BuildClassList();
        Refresh();
        return;
    }
    entered_ = true;
    {
        ScopedFlag updating(updating_);
        ReloadStrategies();
        BuildClassList();
        if (CalcDate.Get().is_not_a_date_time())
            CalcDate.Set(Core::Now());
        std::shared_ptr<Exchange::Instrument> base = BaseInstrument.Get();
        if (base && !base->IsExpired(CalcDate.Get()) &&
            (base->GetTypeCode() == Exchange::InstrumentType::Option || base->GetOptionSeriesCount() > 0))
            AdoptBase(base);
        else if (base)
            BaseInstrument.Set(nullptr);
        AutoUpdatePeriod.SetReadOnly(!AutoUpdate.Get());
    }
    Refresh();
    AwaitSeriesQuotes();
}

// ---- the list ----

void OptionStrategyMonitor::ReloadStrategies()
{
    COLVANE_DCHECK_UI_THREAD();
    StrategyModels.Clear();
    StrategyModels.MarkLoaded();
    Core::Meta::IClassInfo& templates = Core::Meta::ClassInfo<OptionStrategy>::Instance();
    Core::Meta::IClassInfo& legs = Core::Meta::ClassInfo<OptionStrategyItem>::Instance();
    if (!templates.GetMapper() || !legs.GetMapper())
        return;
    std::vector<std::shared_ptr<Core::IBizObj>> loadedTemplates;
    std::vector<std::shared_ptr<Core::IBizObj>> loadedLegs;
    Core::Persistent::LoadObjects(templates, Core::ICondition(), loadedTemplates);
    Core::Persistent::LoadObjects(legs, Core::ICondition(), loadedLegs);
    // Every template's legs from the one query, in the order it returned
    // them.
    std::map<Core::Uuid, std::vector<std::shared_ptr<OptionStrategyItem>>> byTemplate;
    for (const auto& object : loadedLegs) {
        auto leg = std::static_pointer_cast<OptionStrategyItem>(object);
        const Core::IValue* key = leg->Strategy.GetKey();
        if (!key)
            continue;
        byTemplate[key->GetUuid()].push_back(leg);
    }
    for (const auto& object : loadedTemplates) {
        auto strategy = std::static_pointer_cast<OptionStrategy>(object);
        if (!strategy->Items.IsLoaded()) {
            strategy->Items.MarkLoaded();
            for (const auto& leg : byTemplate[strategy->GetOID()]) {
                leg->Strategy.Set(strategy, true);
                strategy->Items.Insert(leg);
                leg->SetMode(Core::bomWork);
            }
        }
        strategy->SetMode(Core::bomWork);
        StrategyModels.AddObject(strategy, true);
    }
    // Added in bulk: a form's list of templates shows them again.
    StrategyModels.NotifyReset();
}

void OptionStrategyMonitor::Refresh()
{
    COLVANE_DCHECK_UI_THREAD();
    ++refreshCount_;
    autoUpdate_.disconnect();
    SelectedInstance.Set(nullptr);
    StrategiesInstances.Clear();
    ReloadStrategies();
    if (SelectedSeries.Get()) {
        auto self = std::static_pointer_cast<OptionStrategyMonitor>(shared_from_this());
        std::vector<Core::IBizObjPtr> passed;
        for (const auto& strategy : StrategyModels) {
            // One template that cannot be valued here (no option of a leg's
            // side, a leg kind the payoff cannot value) is left out; the
            // others are still shown.
            try {
                std::shared_ptr<OptionStrategyInstance> instance = OptionStrategyInstance::Create(self, strategy);
                if (instance && PassesFilters(*instance))
                    passed.push_back(instance);
            } catch (...) {
                spdlog::warn("Option strategy monitor: '{}' left out: {}", strategy->Name.Get(),
                             Core::CurrentErrorText());
            }
        }
        StrategiesInstances.ChangeObjects({}, passed);
    }
    try {
        RefreshGM();
    } catch (...) {
        spdlog::error("Option strategy monitor: the margin request failed: {}", Core::CurrentErrorText());
    }
    RestartAutoUpdate();
}

bool OptionStrategyMonitor::PassesFilters(const OptionStrategyInstance& instance) const
{
    const std::string& cls = StrategiesClassFilter.GetValueText();
    if (cls != kAllClasses) {
        std::shared_ptr<OptionStrategy> strategy = instance.Strategy.Get();
        if (!strategy || strategy->StrategyClass.Get() != cls)
            return false;
    }
    const double P = BaseInstrumentPrice.Get();
    const double down = instance.PLAt(P - P / 10.0);
    const double up = instance.PLAt(P + P / 10.0);
    switch (MarketFilter.GetValueId()) {
    case kBull:
        if (!(up > 0 && down < 0))
            return false;
        break;
    case kBearish:
        if (!(up < 0 && down > 0))
            return false;
        break;
    case kNeutral:
        if (!((up < 0 && down < 0) || (up > 0 && down > 0)))
            return false;
        break;
    default: break;
    }
    if (LossFilter.GetValueId() == kLimit && instance.Loss.Get() == 0.0)
        return false;
    // The greeks before their truncation to the price step: a small decay is
    // still a decay.
    const double theta = instance.RawTheta();
    if (TimeFilter.GetValueId() == kNegative && theta >= 0)
        return false;
    if (TimeFilter.GetValueId() == kPositive && theta <= 0)
        return false;
    const double vega = instance.RawVega();
    if (VolFilter.GetValueId() == kUp && vega <= 0)
        return false;
    if (VolFilter.GetValueId() == kDown && vega >= 0)
        return false;
    return true;
}

void OptionStrategyMonitor::Reset()
{
    if (updating_)
        return;
    {
        ScopedFlag updating(updating_);
        Shares.Set(1);
        CalcDate.Set(Core::Now());
        if (std::shared_ptr<Exchange::Instrument> base = BaseInstrument.Get())
            BaseInstrumentPrice.Set(base->Last.Get());
        MarketFilter.SetValueId(0);
        LossFilter.SetValueId(0);
        TimeFilter.SetValueId(0);
        VolFilter.SetValueId(0);
    }
    Refresh();
}

void OptionStrategyMonitor::RefreshIV()
{
    const Core::DateTime date = CalcDate.Get();
    for (const auto& instance : StrategiesInstances)
        for (const auto& position : instance->Positions)
            position->UpdateIV(BaseInstrumentPrice.Get(), date);
}

void OptionStrategyMonitor::RefreshGM()
{
    for (const auto& instance : StrategiesInstances)
        instance->RequestGM();
}

void OptionStrategyMonitor::SelectDefaultSeries()
{
    auto base = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(BaseInstrument.Get());
    if (!base)
        return;
    const Core::DateTime wanted = SeriesExpDate.Get();
    if (!wanted.is_not_a_date_time())
        if (std::shared_ptr<Exchange::OptionSeries> series = base->OptionSeries.FindByKey(wanted)) {
            SelectedSeries.Set(series);
            return;
        }
    std::shared_ptr<Exchange::OptionSeries> first = Exchange::DefaultSeries(*base, Core::Now());
    if (!first)
        return;
    SelectedSeries.Set(first);
    SeriesExpDate.Set(first->ExpDate.Get());
}

void OptionStrategyMonitor::UpdateSeriesExpDate()
{
    if (std::shared_ptr<Exchange::OptionSeries> series = SelectedSeries.Get())
        SeriesExpDate.Set(series->ExpDate.Get());
}

void OptionStrategyMonitor::RestartAutoUpdate()
{
    autoUpdate_.disconnect();
    if (!AutoUpdate.Get() || AutoUpdatePeriod.Get() <= 0)
        return;
    Core::TimerSignal& timer =
        Core::GetTimeService().AddTimer(Core::Now(), boost::posix_time::seconds(AutoUpdatePeriod.Get()));
    autoUpdate_ = timer.connect([this](const Core::DateTime&) { OnAutoUpdateTimer(); });
}

void OptionStrategyMonitor::OnAutoUpdateTimer()
{
    try {
        std::shared_ptr<Exchange::Instrument> base = BaseInstrument.Get();
        if (!base)
            QV_THROW("Empty assoc called in attribute {}.{}:{}", "OptionStrategyMonitor", "BaseInstrument",
                     GetOID().ToString());
        const double last = base->Last.Get();
        if (last != BaseInstrumentPrice.Get()) {
            ScopedFlag timer(timerUpdate_);
            BaseInstrumentPrice.Set(last);
        }
        // One strategy that cannot be valued (a leg's instrument gone) leaves
        // the others to be valued.
        for (const auto& instance : StrategiesInstances) {
            try {
                instance->Recalculate();
            } catch (...) {
                std::shared_ptr<OptionStrategy> strategy = instance->Strategy.Get();
                spdlog::error("Option strategy monitor: '{}' could not be valued: {}",
                              strategy ? strategy->Name.Get() : std::string(), Core::CurrentErrorText());
            }
        }
    } catch (...) {
        spdlog::error("Option strategy monitor: the auto-update failed: {}", Core::CurrentErrorText());
    }
}

// ---- processes ----

bool OptionStrategyMonitor::RunReset(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    try {
        Reset();
        return true;
    } catch (...) {
        const std::string text = Core::CurrentErrorText();
        spdlog::error("Option strategy monitor: the reset failed: {}", text);
        messages.push_back(text);
        return false;
    }
}

bool OptionStrategyMonitor::RunRefreshIV(Core::ProcessCall&, const Core::IBizObjPtr&,
                                         std::vector<std::string>& messages)
{
    try {
        RefreshIV();
        return true;
    } catch (...) {
        const std::string text = Core::CurrentErrorText();
        spdlog::error("Option strategy monitor: the volatility refresh failed: {}", text);
        messages.push_back(text);
        return false;
    }
}

bool OptionStrategyMonitor::RunRefreshGM(Core::ProcessCall&, const Core::IBizObjPtr&,
                                         std::vector<std::string>& messages)
{
    try {
        RefreshGM();
        return true;
    } catch (...) {
        const std::string text = Core::CurrentErrorText();
        spdlog::error("Option strategy monitor: the margin request failed: {}", text);
        messages.push_back(text);
        return false;
    }
}

bool OptionStrategyMonitor::RunReloadStrategies(Core::ProcessCall&, const Core::IBizObjPtr&,
                                                std::vector<std::string>& messages)
{
    try {
        ReloadStrategies();
        return true;
    } catch (...) {
        const std::string text = Core::CurrentErrorText();
        spdlog::error("Option strategy monitor: the templates could not be read: {}", text);
        messages.push_back(text);
        return false;
    }
}

}  // namespace OptionStrategies
