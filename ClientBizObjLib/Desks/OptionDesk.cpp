#include "ClientBizObjLib/Desks/OptionDesk.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Enums.h"

namespace Desks {

namespace {

using Exchange::InstrumentType;

// Raises a busy mark for a scope and puts it back on every exit, errors
// included.
class ScopedMark {
public:
    explicit ScopedMark(bool& mark) : mark_(mark), before_(mark) { mark_ = true; }
    ~ScopedMark() { mark_ = before_; }
    ScopedMark(const ScopedMark&) = delete;
    ScopedMark& operator=(const ScopedMark&) = delete;

private:
    bool& mark_;
    bool before_;
};

}  // namespace

OptionDesk::OptionDesk() = default;

OptionDesk::~OptionDesk() = default;

void OptionDesk::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, BaseInstrument).SetSetterHook(&OptionDesk::OnBaseInstrumentSet);
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Strikes).SetSetterHook(&OptionDesk::OnStrikesSet);
    COLVANE_ATTR(d, ValueType)
        .AddValue(OptionDeskRowInstrument::kPoint, "Point", true)
        .AddValue(OptionDeskRowInstrument::kVolatility, "Volatility")
        .SetValueSetHook(&OptionDesk::OnValueTypeSet)
        .SetValuesHook(&OptionDesk::KeepValueType);
    COLVANE_ATTR(d, PutRows);
    COLVANE_ATTR(d, CallRows);
    COLVANE_ATTR(d, ExpDate1);
    COLVANE_ATTR(d, ExpDate2);
    COLVANE_ATTR(d, ExpDate3);
    COLVANE_ATTR(d, UpdatePeriod);
    COLVANE_ATTR(d, ExpDates);
    COLVANE_ATTR(d, Series1).SetSetterHook(&OptionDesk::OnSeries1Set);
    COLVANE_ATTR(d, Series2).SetSetterHook(&OptionDesk::OnSeries2Set);
    COLVANE_ATTR(d, Series3).SetSetterHook(&OptionDesk::OnSeries3Set);
}

void OptionDesk::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    EnterWork();
    // A desk restored before login shows its board once the instruments are
    // there; a board already built stays as it is.
    if (!listLoaded_.connected())
        listLoaded_ = Exchange::InstrumentProvider::GetInstance()->InstrumentListLoaded.connect([this] {
            if (GetMode() == Core::bomWork && PutRows.GetCount() == 0 && CallRows.GetCount() == 0)
                EnterWork();
        });
}

void OptionDesk::EnterWork()
{
    try {
        std::shared_ptr<Exchange::Instrument> base = BaseInstrument.Get();
        if (!base && !BaseInstrument.IsEmpty() &&
            !Exchange::InstrumentProvider::GetInstance()->IsInstrumentListLoaded())
            return;  // the ticker waits for the server's instrument list
        if (!base || base->IsExpired(Core::Now())) {
            ClearRows();
            if (!BaseInstrument.IsEmpty())
                BaseInstrument.Set(nullptr);
            return;
        }
        // An option stands for its underlying, as when it is set in work mode.
        if (base->GetTypeCode() == InstrumentType::Option) {
            BaseInstrument.Set(base->ParentInstrument.Get());
            return;
        }
        if (base->GetOptionSeriesCount() > 0)
            Build();
    } catch (...) {
        Core::LogCurrentException(__FILE__, __LINE__);
        ClearRows();
        BaseInstrument.Set(nullptr);
    }
}

void OptionDesk::OnBaseInstrumentSet(std::shared_ptr<Exchange::Instrument>& instrument)
{
    if (GetMode() != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    if (instrument && instrument->GetTypeCode() == InstrumentType::Option) {
        BaseInstrument.Set(instrument->ParentInstrument.Get());
        return;
    }
    if (instrument && instrument->GetOptionSeriesCount() > 0) {
        Build();
        return;
    }
    // No underlying (emptied, or an option whose underlying is gone) or one
    // without options: the board is empty, not the old one's.
    ScopedMark busy(busy_);
    ClearRows();
    ExpDates.Clear();
    Series1.Set(nullptr);
    Series2.Set(nullptr);
    Series3.Set(nullptr);
}

bool OptionDesk::OnStrikesSet(int& stored, const int& value)
{
    if (value < 0 || value > kMaxStrikes)
        QV_THROW("Strikes must be a whole number from 0 to {}", kMaxStrikes);
    stored = value;
    if (GetMode() == Core::bomWork && !busy_)
        Build();
    return true;
}

void OptionDesk::KeepValueType(Core::SelectValues& values, std::int64_t& currentId)
{
    // A refused choice leaves nothing chosen for a moment: the last accepted
    // one stands.
    if (currentId == Core::ISelectAttr::kNone && !values.empty())
        currentId = valueType_;
}

void OptionDesk::OnValueTypeSet(const std::string& text, std::int64_t id)
{
    if (id != OptionDeskRowInstrument::kPoint && id != OptionDeskRowInstrument::kVolatility)
        QV_THROW("Value '{}' not register for attribute '{}' of object '{}'", text, "ValueType", "OptionDesk");
    valueType_ = id;
    if (GetMode() != Core::bomWork || busy_)
        return;
    COLVANE_DCHECK_UI_THREAD();
    timerConnection_.disconnect();
    if (id == OptionDeskRowInstrument::kVolatility) {
        Core::TimerSignal& timer =
            Core::GetTimeService().AddTimer(Core::Now(), boost::posix_time::seconds(kVolatilityPeriodSeconds));
        timerConnection_ = timer.connect([this](const Core::DateTime& time) { OnVolatilityTimer(time); });
    }
    RefreshRows(id);
}

void OptionDesk::Build()
{
    if (GetMode() != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    ScopedMark busy(busy_);
    timerConnection_.disconnect();
    try {
        BuildBoard();
    }
    QV_CATCH_ALL_LOG
}

void OptionDesk::BuildBoard()
{
    ClearRows();
    builtWithoutPrice_ = false;
    std::shared_ptr<Exchange::Instrument> base = BaseInstrument.Get();
    if (!base || base->IsExpired(Core::Now()))
        return;
    std::shared_ptr<Exchange::InstrumentWithOptions> underlying = Underlying();
    if (!underlying)
        return;
    underlying->SubscribeQuotes();
    FillExpiryChoices();
    const std::vector<std::shared_ptr<Exchange::OptionSeries>> live = OptionDeskRow::ShownSeries(*underlying);
    if (live.empty())
        return;
    int k = 0;
    for (const auto& series : live) {
        const Core::DateTime expiry = series->ExpDate.Get();
        if (k == 0)
            ExpDate1.Set(expiry);
        else if (k == 1)
            ExpDate2.Set(expiry);
        else if (k == 2)
            ExpDate3.Set(expiry);
        else
            break;
        ++k;
    }
    const Exchange::OptionSeries& first = *live.front();

    // The strike window: 4N+1 calls of the first series around the price.
    const int n = Strikes.Get();
    const int count = 4 * n + 1;
    int threshold = n;
    std::vector<std::shared_ptr<Exchange::Option>> window;
    if (underlying->Last.Get() != 0) {
        first.GetOptionsAroundPrice(false, -2 * n, count, window, 0);
        // With fewer than 2N strikes below the nearest one the window starts
        // at the lowest: the call rows still begin N strikes below the
        // nearest (as far as there are any), or the call nearest the money,
        // and with a large N every call, would be left off the board.
        std::vector<std::shared_ptr<Exchange::Option>> nearest;
        first.GetOptionsAroundPrice(false, 0, 1, nearest, 0);
        const auto at = std::find(window.begin(), window.end(), nearest.front());
        if (at != window.end())
            threshold = std::min(n, static_cast<int>(at - window.begin()) - n);
    } else {
        builtWithoutPrice_ = true;
        int skip = static_cast<int>(first.Calls.GetSize() / 2) - 2 * n;
        if (skip < 0) {
            threshold = n + skip;
            skip = 0;
        }
        for (const auto& [strike, option] : first.Calls) {
            if (skip > 0) {
                --skip;
                continue;
            }
            if (static_cast<int>(window.size()) == count)
                break;
            window.push_back(option);
        }
    }

    std::vector<Core::IBizObjPtr> calls;
    std::vector<Core::IBizObjPtr> puts;
    int position = 1;
    for (const std::shared_ptr<Exchange::Option>& option : window) {
        const double strike = option->Strike.Get();
        if (position > threshold)
            calls.push_back(OptionDeskRow::CreateRow(*underlying, strike, false));
        if (position <= 3 * n + 1)
            puts.push_back(OptionDeskRow::CreateRow(*underlying, strike, true));
        ++position;
    }
    // One change of each list: the grids take the board in one go.
    PutRows.ChangeObjects({}, puts);
    CallRows.ChangeObjects({}, calls);
    ValueType.SetValueId(OptionDeskRowInstrument::kPoint);
    MarkNearStrike();
    quoteConnection_ = base->GetQuoteSignal().connect(
        [this](const Exchange::Instrument&, const Exchange::QuoteChange&) { quoteRecalc_.Mark(); });
    lastRefresh_ = Core::SteadyNow();
}

void OptionDesk::FillExpiryChoices()
{
    ExpDates.Clear();
    Series1.Set(nullptr);
    Series2.Set(nullptr);
    Series3.Set(nullptr);
    std::shared_ptr<Exchange::InstrumentWithOptions> underlying = Underlying();
    if (!underlying)
        return;
    // The columns start at the series shown by default; the earlier live
    // ones stay on offer.
    const std::vector<std::shared_ptr<Exchange::OptionSeries>> live = OptionDeskRow::LiveSeries(*underlying);
    const std::vector<std::shared_ptr<Exchange::OptionSeries>> shown = OptionDeskRow::ShownSeries(*underlying);
    int k = static_cast<int>(shown.size()) - static_cast<int>(live.size());
    for (const auto& series : live) {
        auto choice = SeriesDate::Create();
        choice->Value.Set(series->ExpDate.Get());
        ExpDates.AddObject(choice);
        if (k == 0)
            Series1.Set(choice);
        else if (k == 1)
            Series2.Set(choice);
        else if (k == 2)
            Series3.Set(choice);
        ++k;
    }
}

void OptionDesk::OnUnderlyingQuote()
{
    if (busy_ || GetMode() != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    try {
        if (valueType_ != OptionDeskRowInstrument::kPoint)
            return;
        // A board built before the underlying had a price is placed around
        // the first price that comes.
        if (builtWithoutPrice_) {
            std::shared_ptr<Exchange::InstrumentWithOptions> underlying = Underlying();
            if (underlying && underlying->Last.Get() > 0) {
                Build();
                return;
            }
        }
        const Core::SteadyTime now = Core::SteadyNow();
        // A clock behind the last refresh (an installed clock set back) starts
        // a new period rather than holding the board until it catches up.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastRefresh_);
        if (elapsed.count() >= 0 && elapsed <= kTickPeriod)
            return;
        ScopedMark busy(busy_);
        RefreshRows(OptionDeskRowInstrument::kPoint);
        MarkNearStrike();
        lastRefresh_ = now;
    }
    QV_CATCH_ALL_LOG
}

void OptionDesk::OnVolatilityTimer(const Core::DateTime& time)
{
    if (busy_ || GetMode() != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    try {
        if (valueType_ != OptionDeskRowInstrument::kVolatility)
            return;
        ScopedMark busy(busy_);
        for (const auto& row : PutRows)
            row->RefreshRowVolatilities(time);
        for (const auto& row : CallRows)
            row->RefreshRowVolatilities(time);
        MarkNearStrike();
    }
    QV_CATCH_ALL_LOG
}

void OptionDesk::OnSeriesSet(int column, const std::shared_ptr<SeriesDate>& seriesDate)
{
    if (busy_ || GetMode() != Core::bomWork || !seriesDate)
        return;
    std::shared_ptr<Exchange::InstrumentWithOptions> underlying = Underlying();
    if (!underlying)
        return;
    COLVANE_DCHECK_UI_THREAD();
    ScopedMark busy(busy_);
    std::shared_ptr<Exchange::OptionSeries> series = underlying->OptionSeries.FindByKey(seriesDate->Value.Get());
    if (!series)
        return;
    for (const auto& row : PutRows) {
        row->ReplaceCell(column, *series, true);
        // New cells show prices; in volatility mode their column follows the others.
        if (valueType_ == OptionDeskRowInstrument::kVolatility)
            if (auto cell = row->Cell(column))
                cell->Refresh(valueType_);
    }
    for (const auto& row : CallRows) {
        row->ReplaceCell(column, *series, false);
        if (valueType_ == OptionDeskRowInstrument::kVolatility)
            if (auto cell = row->Cell(column))
                cell->Refresh(valueType_);
    }
}

void OptionDesk::ClearRows()
{
    quoteConnection_.disconnect();
    PutRows.Clear();
    CallRows.Clear();
}

void OptionDesk::RefreshRows(std::int64_t valueType)
{
    for (const auto& row : PutRows)
        row->RefreshRow(valueType);
    for (const auto& row : CallRows)
        row->RefreshRow(valueType);
}

void OptionDesk::MarkNearStrike()
{
    std::shared_ptr<Exchange::InstrumentWithOptions> underlying = Underlying();
    const double price = underlying ? underlying->Last.Get() : 0.0;
    auto mark = [price](const auto& rows) {
        const OptionDeskRow* nearest = nullptr;
        if (price > 0) {
            double best = 0;
            for (const auto& row : rows) {
                const double distance = std::fabs(row->Strike.Get() - price);
                // A tie takes the higher strike.
                if (!nearest || distance < best || (distance == best && row->Strike.Get() > nearest->Strike.Get())) {
                    nearest = row.get();
                    best = distance;
                }
            }
        }
        for (const auto& row : rows)
            row->StrikeNearFutures.Set(row.get() == nearest);
    };
    mark(PutRows);
    mark(CallRows);
}

std::shared_ptr<Exchange::InstrumentWithOptions> OptionDesk::Underlying() const
{
    return std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(BaseInstrument.Get());
}

}  // namespace Desks
