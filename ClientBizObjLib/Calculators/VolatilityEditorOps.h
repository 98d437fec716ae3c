#pragma once
// What the volatility editor and the extended editor share: their common
// attributes, entering work mode and following the underlying and series,
// building and recalculating the rows from the market, the smile picture,
// the save to the server and the setter hooks both editors have, and the
// members of VolatilityEditorBase that run them. Included by the two
// editors' sources only.
#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Calculators/DateWithTimeOfDay.h"
#include "ClientBizObjLib/Calculators/DefVolatilityRefusals.h"
#include "ClientBizObjLib/Calculators/ScopedFlag.h"
#include "ClientBizObjLib/Calculators/SeriesChoice.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/ErrorText.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Decimal.h"
#include "Protocol/Packets/Enums.h"
#include "Protocol/Session/ServerPort.h"

namespace Calculators {

namespace EditorDetail {

inline constexpr int kMaxAmountStrike = 50;

// The implied volatility (percent) of one quote, 0 without a quote or a
// solution.
double QuoteIV(const Exchange::Instrument* option, double price, double F, const Core::DateTime& when);

// The difference of a column from its reference; 0 for a column without a
// value.
inline double Diff(double value, double reference)
{
    return value != 0 ? value - reference : 0;
}

// The mean of the values that are not 0; 0 when all are.
template <class... V>
double MeanOfPresent(V... values)
{
    double sum = 0;
    int n = 0;
    for (double v : {values...})
        if (v != 0) {
            sum += v;
            ++n;
        }
    return n ? sum / n : 0;
}

}  // namespace EditorDetail

// What the two editors share; E is the editor class.
template <class E>
struct EditorOps {
    using Item = typename E::Item;

    static bool InWork(const E& e) { return e.GetMode() == Core::bomWork; }

    // The group's attributes both editors begin with, up to the first smile.
    static void DeclareUnderlyingAndSmile1(typename E::Decl& d)
    {
        COLVANE_GROUP_ATTR(d, BaseSymbol).template SetSetterHook<void>(&E::OnSetBaseSymbol);
        COLVANE_GROUP_ATTR(d, OptionCall, Core::Meta::NotStored);
        COLVANE_GROUP_ATTR(d, CalcDate, Core::Meta::NotStored).SetSetterHook(&E::OnSetCalcDate);
        COLVANE_GROUP_ATTR(d, FuturesLast).SetSetterHook(&E::OnSetFuturesLast);
        COLVANE_GROUP_ATTR(d, SelectedSeries, Core::Meta::NotStored)
            .template SetSetterHook<void>(&E::OnSetSelectedSeries);
        COLVANE_GROUP_ATTR(d, AmountStrike).SetSetterHook(&E::OnSetAmountStrike);
        COLVANE_GROUP_ATTR(d, Refresh, Core::Meta::NotStored).SetSetterHook(&E::OnSetRefresh);
        COLVANE_GROUP_ATTR(d, OrsinLevel).SetSetterHook(&E::OnSetSmile);
        COLVANE_GROUP_ATTR(d, OrsinTilt).SetSetterHook(&E::OnSetSmile);
        COLVANE_GROUP_ATTR(d, OrsinCurve).SetSetterHook(&E::OnSetSmile);
    }

    // Then the second smile, the series' expiry, CSIV and the refresh.
    static void DeclareSmile2AndRefresh(typename E::Decl& d)
    {
        COLVANE_GROUP_ATTR(d, OrsinLevel2).SetSetterHook(&E::OnSetSmile);
        COLVANE_GROUP_ATTR(d, OrsinTilt2).SetSetterHook(&E::OnSetSmile);
        COLVANE_GROUP_ATTR(d, OrsinCurve2).SetSetterHook(&E::OnSetSmile);
        COLVANE_GROUP_ATTR(d, SeriesExpDate);
        COLVANE_GROUP_ATTR(d, CSIV).SetSetterHook(&E::OnSetCSIV);
        COLVANE_GROUP_ATTR(d, Refreshtime);
        COLVANE_GROUP_ATTR(d, Autorefresh);
    }

    static void RegisterSave(typename E::Decl& d)
    {
        auto process = Core::InnerProcess::Make<E>(&E::RunSave);
        process->Name = "Save";
        d.GetClassInfo().RegisterProcess(process);
    }

    static void OnModeChanged(E& e, Core::BizObjMode mode)
    {
        if (mode != Core::bomWork)
            return;
        COLVANE_DCHECK_UI_THREAD();
        // Restored before the instrument list: built once it is there.
        if (!e.listLoaded_.connected())
            e.listLoaded_ = Exchange::InstrumentProvider::GetInstance()->InstrumentListLoaded.connect([&e] {
                if (InWork(e) && e.OptionCall.GetCount() == 0)
                    EnterWork(e);
            });
        if (!e.settingsGuard_.HasToken()) {
            const Core::ConnectionGuard::Token token = e.settingsGuard_.Get();
            for (Core::IAttr* attr :
                 {static_cast<Core::IAttr*>(&e.Autorefresh), static_cast<Core::IAttr*>(&e.Refreshtime)})
                Core::Subscribe(
                    *attr, [&e](const Core::IAttrChangedInfo&) { ApplyAutorefresh(e); }, token);
            // A coefficient or its switch scales its smile's column at once.
            for (Core::IAttr* attr : Coefficients(e))
                Core::Subscribe(
                    *attr,
                    [&e](const Core::IAttrChangedInfo&) {
                        if (InWork(e) && !e.rebuilding_)
                            e.RecalcRows();
                    },
                    token);
        }
        EnterWork(e);
        ApplyAutorefresh(e);
    }

    static void ApplyAutorefresh(E& e)
    {
        e.autoRefresh_.disconnect();
        if (!InWork(e) || !e.Autorefresh.Get())
            return;
        const boost::posix_time::seconds period(std::max(1, e.Refreshtime.Get()));
        Core::TimerSignal& timer = Core::GetTimeService().AddTimer(Core::Now() + period, period);
        // As a press of "Refresh": what follows the editor (its chart) sees it.
        e.autoRefresh_ = timer.connect([&e](const Core::DateTime&) {
            try {
                e.Refresh.Set(true);
            }
            QV_CATCH_ALL_LOG
        });
    }

    static void EnterWork(E& e)
    {
        try {
            {
                ScopedFlag setting(e.settingBase_);
                if (e.CalcDate.Get().is_special())
                    e.CalcDate.Set(Core::Now());
                std::shared_ptr<Exchange::Instrument> base = e.BaseSymbol.Get();
                if (!base)
                    return;  // no underlying yet, or its ticker waits for the server's list
                if (base->GetTypeCode() == Exchange::InstrumentType::Option) {
                    auto option = std::dynamic_pointer_cast<Exchange::Option>(base);
                    e.SelectedSeries.Set(option->Series.Get());
                    e.BaseSymbol.Set(option->ParentInstrument.Get());
                } else {
                    RestoreSeries(e);
                }
                e.UpdateSeriesExpDate();
            }
            e.RebuildRows();
        }
        QV_CATCH_ALL_LOG
    }

    // The stored expiry's series of the underlying, else its default one.
    static void RestoreSeries(E& e)
    {
        auto underlying = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(e.BaseSymbol.Get());
        if (!underlying || underlying->OptionSeries.GetSize() == 0) {
            e.SelectedSeries.Set(nullptr);
            return;
        }
        if (!e.SeriesExpDate.Get().is_special())
            if (std::shared_ptr<Exchange::OptionSeries> found =
                    underlying->OptionSeries.FindByKey(e.SeriesExpDate.Get())) {
                e.SelectedSeries.Set(found);
                return;
            }
        e.SelectedSeries.Set(DefaultSeries(*underlying));
    }

    // The moment the market's volatilities are solved at: the editor's day
    // at the clock's time of day.
    static Core::DateTime When(const E& e)
    {
        const Core::DateTime now = Core::Now();
        return e.CalcDate.Get().is_special() ? now : DateWithTimeOfDay(e.CalcDate.Get(), now);
    }

    // The server's defaults of the row's call as they come back (packet 28,
    // from this editor's save or another's): a later save sends them, not
    // the values the row was built with.
    static void FollowDefaults(const std::shared_ptr<Item>& row, const std::shared_ptr<Exchange::Option>& call,
                               const Core::ConnectionGuard::Token& token)
    {
        std::weak_ptr<Item> weakRow = row;
        std::weak_ptr<Exchange::Option> weakCall = call;
        using Take = void (*)(Item&, const Exchange::Instrument&);
        const auto follow = [&](Core::IAttr& source, Take take) {
            Core::Subscribe(
                source,
                [weakRow, weakCall, take](const Core::IAttrChangedInfo&) {
                    const std::shared_ptr<Item> r = weakRow.lock();
                    const std::shared_ptr<Exchange::Option> c = weakCall.lock();
                    if (!r || !c)
                        return;
                    try {
                        take(*r, *c);
                    }
                    QV_CATCH_ALL_LOG
                },
                token);
        };
        follow(call->MMVolatility,
               [](Item& r, const Exchange::Instrument& c) { r.MMVolatility.Set(c.MMVolatility.Get()); });
        follow(call->PosVolatility,
               [](Item& r, const Exchange::Instrument& c) { r.PosVolatility.Set(c.PosVolatility.Get()); });
        // A default typed or taken: its distance from smile 1 at once.
        Core::Subscribe(
            row->MMVolatility,
            [weakRow](const Core::IAttrChangedInfo&) {
                if (const std::shared_ptr<Item> r = weakRow.lock())
                    r->DMMVolatility.Set(EditorDetail::Diff(r->MMVolatility.Get(), r->OrsinIV.Get()));
            },
            token);
        Core::Subscribe(
            row->PosVolatility,
            [weakRow](const Core::IAttrChangedInfo&) {
                if (const std::shared_ptr<Item> r = weakRow.lock())
                    r->DPosVolatility.Set(EditorDetail::Diff(r->PosVolatility.Get(), r->OrsinIV.Get()));
            },
            token);
    }

    // The extended editor's smile coefficients and their switches.
    static std::vector<Core::IAttr*> Coefficients(E& e)
    {
        if constexpr (requires(E & x) { x.OrsinCoefActive; })
            return {&e.OrsinCoef, &e.Orsin2Coef, &e.OrsinCoefActive, &e.Orsin2CoefActive};
        return {};
    }

    static double Coefficient1(const E& e)
    {
        if constexpr (requires(const E& x) { x.OrsinCoefActive; })
            return e.OrsinCoefActive.Get() ? e.OrsinCoef.Get() : 1.0;
        return 1.0;
    }
    static double Coefficient2(const E& e)
    {
        if constexpr (requires(const E& x) { x.Orsin2CoefActive; })
            return e.Orsin2CoefActive.Get() ? e.Orsin2Coef.Get() : 1.0;
        return 1.0;
    }

    static void RefreshNow(E& e)
    {
        if (std::shared_ptr<Exchange::Instrument> base = e.BaseSymbol.Get(); base && base->Last.Get() > 0 &&
            !e.CalcDate.Get().is_special() && e.CalcDate.Get().date() == Core::Now().date()) {
            ScopedFlag rebuilding(e.rebuilding_);
            e.FuturesLast.Set(base->Last.Get());
        }
        e.RecalcRows();
    }
};

// The members of the editors' group (VolatilityEditor.h), instantiated in
// the editors' sources.

template <class E, class RowT, int N>
void VolatilityEditorBase<E, RowT, N>::OnModeChanged(Core::BizObjMode mode)
{
    Ops::OnModeChanged(self(), mode);
}

template <class E, class RowT, int N>
void VolatilityEditorBase<E, RowT, N>::RebuildRows()
{
    if (rebuilding_)
        return;
    COLVANE_DCHECK_UI_THREAD();
    {
        ScopedFlag rebuilding(rebuilding_);
        try {
            const Core::ConnectionGuard::Token token = rowsGuard_.Reset();
            OptionCall.Clear();
            std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get();
            std::shared_ptr<Exchange::OptionSeries> series = SelectedSeries.Get();
            if (!base || !series || series->Calls.GetSize() == 0)
                return;
            if (base->Last.Get() > 0)
                FuturesLast.Set(base->Last.Get());
            const double price = FuturesLast.Get() > 0 ? FuturesLast.Get() : series->Calls.begin()->first;
            const int a = AmountStrike.Get();
            std::vector<std::shared_ptr<Exchange::Option>> calls;
            series->GetOptionsAroundPrice(false, -a, 2 * a + 1, calls, price);
            // The two strikes nearest the price.
            std::vector<std::shared_ptr<Exchange::Option>> near = calls;
            std::stable_sort(near.begin(), near.end(), [price](const auto& x, const auto& y) {
                return std::abs(x->Strike.Get() - price) < std::abs(y->Strike.Get() - price);
            });
            near.resize(std::min<std::size_t>(near.size(), 2));
            std::vector<Core::IBizObjPtr> rows;
            std::vector<std::shared_ptr<Exchange::Instrument>> quoted;
            rows.reserve(calls.size());
            for (const std::shared_ptr<Exchange::Option>& call : calls) {
                auto row = Item::Create();
                row->Ticker.Set(call);
                std::shared_ptr<Exchange::Option> put = series->GetOptionByStrike(true, call->Strike.Get());
                row->PutTicker.Set(put);
                row->StrikeNearFutures.Set(std::find(near.begin(), near.end(), call) != near.end());
                row->MMVolatility.Set(call->MMVolatility.Get());
                row->PosVolatility.Set(call->PosVolatility.Get());
                Ops::FollowDefaults(row, call, token);
                quoted.push_back(call);
                if (put)
                    quoted.push_back(put);
                rows.push_back(row);
            }
            static_cast<Core::IOne2ManyAssocAttr&>(OptionCall).ChangeObjects({}, rows);
            for (const Core::IBizObjPtr& row : rows)
                row->SetMode(Core::bomWork);
            Remote::RemoteDataFeed::Instance().SubscribeQuotes(quoted);
        }
        QV_CATCH_ALL_LOG
    }
    RecalcRows();
}

template <class E, class RowT, int N>
void VolatilityEditorBase<E, RowT, N>::RecalcRows()
{
    struct Computed {
        double K = 0, cBid = 0, cAsk = 0, pBid = 0, pAsk = 0, smile1 = 0, smile2 = 0;
    };

    if (recalculating_)
        return;
    ScopedFlag recalculating(recalculating_);
    const SmileFrame frame = Frame();
    const SmileParams p1 = Smile1(), p2 = Smile2();
    const double c1 = Ops::Coefficient1(self()), c2 = Ops::Coefficient2(self());
    const double F = FuturesLast.Get();
    const Core::DateTime when = Ops::When(self());
    const std::vector<std::shared_ptr<Item>> rows(OptionCall.begin(), OptionCall.end());
    const std::size_t n = rows.size();
    std::vector<Computed> values(n);
    std::size_t nearest = n;
    for (std::size_t i = 0; i < n; ++i) {
        Item& row = *rows[i];
        Computed& v = values[i];
        std::shared_ptr<Exchange::Instrument> call = row.Ticker.Get();
        std::shared_ptr<Exchange::Instrument> put = row.PutTicker.Get();
        if (!call)
            continue;
        v.K = call->Strike.Get();
        v.cBid = EditorDetail::QuoteIV(call.get(), call->Bid.Get(), F, when);
        v.cAsk = EditorDetail::QuoteIV(call.get(), call->Ask.Get(), F, when);
        if (put) {
            v.pBid = EditorDetail::QuoteIV(put.get(), put->Bid.Get(), F, when);
            v.pAsk = EditorDetail::QuoteIV(put.get(), put->Ask.Get(), F, when);
        }
        v.smile1 = c1 * frame.Volatility(p1, v.K);
        v.smile2 = c2 * frame.Volatility(p2, v.K);
        if (nearest == n || std::abs(v.K - F) < std::abs(values[nearest].K - F))
            nearest = i;
    }
    if (!csivTyped_) {
        const double csiv = nearest < n ? EditorDetail::MeanOfPresent(values[nearest].cBid, values[nearest].cAsk,
                                                                      values[nearest].pBid, values[nearest].pAsk)
                                        : 0;
        ScopedFlag internal(internal_);
        CSIV.Set(csiv);
    }
    const double csiv = CSIV.Get();
    for (std::size_t i = 0; i < n; ++i) {
        Item& row = *rows[i];
        const Computed& v = values[i];
        row.CBidIV.Set(v.cBid);
        row.CAskIV.Set(v.cAsk);
        row.PBidIV.Set(v.pBid);
        row.PAskIV.Set(v.pAsk);
        row.OrsinIV.Set(v.smile1);
        row.OrsinIV2.Set(v.smile2);
        const double s = v.smile1;
        row.DIV.Set(EditorDetail::Diff(EditorDetail::MeanOfPresent(v.cBid, v.cAsk, v.pBid, v.pAsk), s));
        row.DMMVolatility.Set(EditorDetail::Diff(row.MMVolatility.Get(), s));
        row.DPosVolatility.Set(EditorDetail::Diff(row.PosVolatility.Get(), s));
        row.DOrsinIV.Set(csiv != 0 ? s - csiv : 0);
        row.DOrsinIV2.Set(csiv != 0 ? v.smile2 - csiv : 0);
        row.DCAskIV.Set(EditorDetail::Diff(v.cAsk, s));
        row.DCBidIV.Set(EditorDetail::Diff(v.cBid, s));
        row.DPAskIV.Set(EditorDetail::Diff(v.pAsk, s));
        row.DPBidIV.Set(EditorDetail::Diff(v.pBid, s));
    }
}

template <class E, class RowT, int N>
void VolatilityEditorBase<E, RowT, N>::UpdateSeriesExpDate()
{
    if (SelectedSeries.IsEmpty())
        return;
    SeriesExpDate.Set(SelectedSeries.GetChecked()->ExpDate.Get());
}

template <class E, class RowT, int N>
bool VolatilityEditorBase<E, RowT, N>::Save(std::vector<std::string>& messages)
{
    COLVANE_DCHECK_UI_THREAD();
    struct Entry {
        std::string Ticker;
        Remote::Decimal MM, Pos;
    };
    std::vector<Entry> entries;
    try {
        for (const auto& row : OptionCall) {
            const double mm = row->MMVolatility.Get(), pos = row->PosVolatility.Get();
            if (mm == 0 && pos == 0)
                continue;
            std::shared_ptr<Exchange::Instrument> call = row->Ticker.Get();
            if (!call)
                QV_THROW("A row's option is not known any more");
            // Not finite or out of range cannot pass the rows' hook; the
            // conversion refuses what would not travel.
            entries.push_back({call->Ticker.Get(), Remote::ToWire(mm), Remote::ToWire(pos)});
        }
    } catch (...) {
        messages.push_back(fmt::format("Nothing saved: {}", Core::CurrentErrorText()));
        return false;
    }
    if (entries.empty()) {
        messages.push_back("Nothing to save");
        return true;
    }
    // The calls are one-way: the server answers only a refusal, as a
    // message, which the editor's ServerRefusal then shows as well.
    self().ServerRefusal.Set(std::string());
    std::vector<std::string> sent;
    const auto expect = [&] {
        std::weak_ptr<E> editor = std::dynamic_pointer_cast<E>(self().shared_from_this());
        DefVolatilityRefusals::Instance().Sent(editor.lock(), sent, [editor](const std::string& refusal) {
            if (std::shared_ptr<E> e = editor.lock())
                e->ServerRefusal.Set(refusal);
        });
    };
    for (const Entry& entry : entries) {
        try {
            Remote::CallServer(Remote::Calls::SetDefVolatility{"", entry.Ticker, entry.MM, entry.Pos});
        } catch (...) {
            const std::string text = Core::CurrentErrorText();
            spdlog::error("Volatility editor: sending '{}' failed: {}", entry.Ticker, text);
            messages.push_back(fmt::format("Sent {} of {} volatilities to the server{}{}; '{}' failed: {}", sent.size(),
                                           entries.size(), sent.empty() ? "" : ": ", fmt::join(sent, ", "),
                                           entry.Ticker, text));
            expect();
            return false;
        }
        sent.push_back(entry.Ticker);
    }
    expect();
    messages.push_back(fmt::format("Sent {} volatilities to the server", sent.size()));
    return true;
}

template <class E, class RowT, int N>
SmileFrame VolatilityEditorBase<E, RowT, N>::Frame() const
{
    double low = 0, high = 0;
    if (std::shared_ptr<Exchange::OptionSeries> series = SelectedSeries.Get()) {
        const auto take = [&low, &high](const auto& side) {
            if (side.GetSize() == 0)
                return;
            const double first = side.begin()->first, last = std::prev(side.end())->first;
            low = low > 0 ? std::min(low, first) : first;
            high = std::max(high, last);
        };
        take(series->Calls);
        take(series->Puts);
    }
    const double T = SeriesExpDate.Get().is_special()
        ? 0
        : Exchange::PriceModel::Instance().TimeToExpiry(Ops::When(self()), SeriesExpDate.Get());
    return SmileFrame(FuturesLast.Get(), T, low, high);
}

template <class E, class RowT, int N>
bool VolatilityEditorBase<E, RowT, N>::RunSave(Core::ProcessCall&, const Core::IBizObjPtr&,
                                               std::vector<std::string>& messages)
{
    return Save(messages);
}

template <class E, class RowT, int N>
SmilePicture VolatilityEditorBase<E, RowT, N>::Picture(int points) const
{
    SmilePicture out;
    double low = 0, high = 0;
    for (const auto& row : OptionCall) {
        std::shared_ptr<Exchange::Instrument> call = row->Ticker.Get();
        if (!call)
            continue;
        const double k = call->Strike.Get();
        low = low > 0 ? std::min(low, k) : k;
        high = std::max(high, k);
        const auto add = [k](SmilePicture::Points& points, double v) {
            if (v > 0)
                points.emplace_back(k, v);
        };
        add(out.CallBid, row->CBidIV.Get());
        add(out.CallAsk, row->CAskIV.Get());
        add(out.PutBid, row->PBidIV.Get());
        add(out.PutAsk, row->PAskIV.Get());
    }
    if (std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get()) {
        out.Title = base->Ticker.Get();
        if (!SeriesExpDate.Get().is_special()) {
            const auto d = SeriesExpDate.Get().date();
            out.Title += fmt::format(", expiry {:02}.{:02}.{}", static_cast<int>(d.day()), static_cast<int>(d.month()),
                                     static_cast<int>(d.year()));
        }
        out.Title += fmt::format(", futures {:g}", FuturesLast.Get());
    }
    if (!(high > low) || points < 2)
        return out;
    const SmileFrame frame = Frame();
    const double c1 = Ops::Coefficient1(self()), c2 = Ops::Coefficient2(self());
    const SmileParams p1 = Smile1(), p2 = Smile2();
    out.Smile1.reserve(static_cast<std::size_t>(points));
    out.Smile2.reserve(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) {
        const double k = low + (high - low) * i / (points - 1);
        out.Smile1.emplace_back(k, c1 * frame.Volatility(p1, k));
        out.Smile2.emplace_back(k, c2 * frame.Volatility(p2, k));
    }
    return out;
}

template <class E, class RowT, int N>
std::vector<Core::IAttr*> VolatilityEditorBase<E, RowT, N>::PictureInputs()
{
    std::vector<Core::IAttr*> inputs{&OptionCall,  &FuturesLast, &Refresh,     &OrsinLevel,    &OrsinTilt, &OrsinCurve,
                                     &OrsinLevel2, &OrsinTilt2,  &OrsinCurve2, &SeriesExpDate, &CSIV,      &CalcDate};
    for (Core::IAttr* attr : Ops::Coefficients(self()))
        inputs.push_back(attr);
    return inputs;
}

template <class E, class RowT, int N>
void VolatilityEditorBase<E, RowT, N>::OnSetBaseSymbol(std::shared_ptr<Exchange::Instrument>& instrument)
{
    if (!Ops::InWork(self()) || settingBase_ || !instrument)
        return;
    COLVANE_DCHECK_UI_THREAD();
    {
        ScopedFlag setting(settingBase_);
        ShowChosen(self(), instrument,
                   [](const Exchange::InstrumentWithOptions& underlying) { return DefaultSeries(underlying); });
        UpdateSeriesExpDate();
        CalcDate.Set(Core::Now());
    }
    RebuildRows();
}

template <class E, class RowT, int N>
void VolatilityEditorBase<E, RowT, N>::OnSetSelectedSeries(std::shared_ptr<Exchange::OptionSeries>&)
{
    if (!Ops::InWork(self()) || settingBase_)
        return;
    {
        ScopedFlag setting(settingBase_);
        CalcDate.Set(Core::Now());
        UpdateSeriesExpDate();
    }
    RebuildRows();
}

template <class E, class RowT, int N>
bool VolatilityEditorBase<E, RowT, N>::OnSetCalcDate(Core::DateTime& stored, const Core::DateTime& value)
{
    stored = value;
    if (Ops::InWork(self()) && !rebuilding_ && !settingBase_ && !value.is_special() &&
        value.date() != Core::Now().date())
        RecalcRows();
    return true;
}

template <class E, class RowT, int N>
bool VolatilityEditorBase<E, RowT, N>::OnSetFuturesLast(double& stored, const double& value)
{
    return StoreNumber(stored, value, "The futures price", true);
}

template <class E, class RowT, int N>
bool VolatilityEditorBase<E, RowT, N>::OnSetAmountStrike(int& stored, const int& value)
{
    if (value < 0 || value > EditorDetail::kMaxAmountStrike)
        QV_THROW("AmountStrike must be a whole number from 0 to {}", EditorDetail::kMaxAmountStrike);
    stored = value;
    if (Ops::InWork(self()) && !rebuilding_)
        RebuildRows();
    return true;
}

// Stores nothing: a press of "Refresh" takes the underlying's price (on
// today's date) and computes the rows again.
template <class E, class RowT, int N>
bool VolatilityEditorBase<E, RowT, N>::OnSetRefresh(bool&, const bool&)
{
    if (Ops::InWork(self()) && !rebuilding_)
        Ops::RefreshNow(self());
    return true;
}

template <class E, class RowT, int N>
bool VolatilityEditorBase<E, RowT, N>::OnSetCSIV(double& stored, const double& value)
{
    if (!std::isfinite(value))
        QV_THROW("CSIV must be a number");
    stored = value;
    if (!internal_ && Ops::InWork(self())) {
        csivTyped_ = value != 0;
        if (!rebuilding_)
            RecalcRows();
    }
    return true;
}

template <class E, class RowT, int N>
bool VolatilityEditorBase<E, RowT, N>::OnSetSmile(double& stored, const double& value)
{
    return StoreNumber(stored, value, "A smile parameter", false);
}

template <class E, class RowT, int N>
bool VolatilityEditorBase<E, RowT, N>::StoreNumber(double& stored, double value, const char* what, bool floorAtZero)
{
    if (!std::isfinite(value))
        QV_THROW("{} must be a number", what);
    stored = floorAtZero && value < 0 ? 0.0 : value;
    if (Ops::InWork(self()) && !rebuilding_)
        RecalcRows();
    return true;
}

}  // namespace Calculators
