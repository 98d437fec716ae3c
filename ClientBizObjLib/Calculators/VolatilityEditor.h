#pragma once
// The volatility editors: one option series of an underlying as a grid of
// strike rows (the 2 x AmountStrike + 1 calls around the underlying's price,
// ascending, each with the put of its strike), the market's implied
// volatilities of their quotes beside two model smiles (Smile.h: OrsinLevel,
// OrsinTilt, OrsinCurve and the second set with the suffix 2) and the
// default volatilities the server holds for each call, which the trader
// edits and saves to the server ("Save"); the server then sends them back to
// every session of the user, and every view prices with them.
//
// VolatilityEditor and VolatilityEditorEx behave alike; the extended editor
// adds smile coefficients with their switches and a trading-minutes
// calendar: CalcCoefficients sets a coefficient to
// sqrt((MinutesToExpiration / MinutesPerYear) / YearFraction(CalcDate,
// SeriesExpDate)) for each set whose "Active" flag is on, and while
// CalendarAutoTime is on MinutesToExpiration follows the trade calendar.
//
// While Autorefresh is on, the editor refreshes itself every Refreshtime
// seconds (at least 1) of the server's clock, as a press of Refresh does (so
// that its chart follows). In the extended editor a coefficient or its
// "Active" switch scales its smile's column and curve at once.
//
// Hooks store in any mode and act only in work mode and not while the rows
// are being built: the underlying chooses its first series (an option its own
// underlying and series), the series and AmountStrike build the rows again,
// FuturesLast, a calculation day other than today and Refresh compute them
// again. Restored before the server's instrument list, an editor keeps its
// underlying's ticker and builds once the list is there.
//
// Refused: smile parameters and CSIV that are not numbers, AmountStrike
// outside 0 to 50, and in the extended editor MinutesPerYear not above 0 and
// DefaultDayMinutes outside 1 to 1440. UI thread only.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Calculators/Smile.h"
#include "ClientBizObjLib/Calculators/VolatilityEditorItem.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/Meta/AttrGroup.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "Platform/Signals/Connection.h"

namespace Core {
class ProcessCall;
}

namespace Calculators {

template <class Editor>
struct EditorOps;

// What an editor's chart shows: the market's implied volatilities of the
// rows' quotes by strike (a quote without one is left out) and both smiles
// at evenly spaced strikes across the rows.
struct SmilePicture {
    using Points = std::vector<std::pair<double, double>>;
    Points CallBid, CallAsk, PutBid, PutAsk, Smile1, Smile2;
    std::string Title;
};

// What the two editors are alike, the editors' glue base (see AttrGroup.h):
// their common attributes as one attribute group (members and ids in the
// editors' order; an editor declares its own around them), their state, and what they do alike, which EditorOps
// implements (VolatilityEditorOps.h, instantiated in the editors' sources).
// E is the editor, RowT its row class.
template <class E, class RowT, int N = 0>
class VolatilityEditorBase : public Core::BizObjImpl<E, Core::BizObj> {
public:
    using Item = RowT;

    Exchange::InstrumentAttr<E, Exchange::Instrument, N> BaseSymbol;
    Core::One2ManyAssocAttr<E, RowT, N + 1> OptionCall;
    Core::DateTimeAttr<E, N + 2> CalcDate;
    Core::DoubleAttr<E, N + 3> FuturesLast;
    // Weak: the underlying holds its series.
    Core::One2OneAssocAttr<E, Exchange::OptionSeries, Core::HoldWeak, N + 4> SelectedSeries;
    Core::LongAttr<E, N + 5> AmountStrike{10};
    Core::BoolAttr<E, N + 6> Refresh;
    Core::DoubleAttr<E, N + 7> OrsinLevel;
    Core::DoubleAttr<E, N + 8> OrsinTilt;
    Core::DoubleAttr<E, N + 9> OrsinCurve;
    Core::DoubleAttr<E, N + 10> OrsinLevel2;
    Core::DoubleAttr<E, N + 11> OrsinTilt2;
    Core::DoubleAttr<E, N + 12> OrsinCurve2;
    Core::DateTimeAttr<E, N + 13> SeriesExpDate;
    Core::DoubleAttr<E, N + 14> CSIV;
    Core::LongAttr<E, N + 15> Refreshtime{3};
    Core::BoolAttr<E, N + 16> Autorefresh;

    void OnModeChanged(Core::BizObjMode mode) override;
    void RebuildRows();
    void RecalcRows();
    void UpdateSeriesExpDate();
    // Checks every row, then sends one call per row whose volatilities are
    // not both 0. The trader's message: "Sent {} volatilities to the
    // server", "Nothing to save", or which rows were sent before a call
    // failed. The calls are one-way: the server takes them without a word,
    // or refuses one with a message (which ServerRefusal then shows too).
    bool Save(std::vector<std::string>& messages);

    SmileParams Smile1() const { return {OrsinLevel.Get(), OrsinTilt.Get(), OrsinCurve.Get()}; }
    SmileParams Smile2() const { return {OrsinLevel2.Get(), OrsinTilt2.Get(), OrsinCurve2.Get()}; }
    // Where the smiles are evaluated now (FuturesLast, the time to the
    // series' expiry, its strike range).
    SmileFrame Frame() const;
    bool IsRebuilding() const noexcept { return rebuilding_; }
    // The chart's picture with the smiles at `points` strikes; the editor's
    // attributes whose change changes it.
    SmilePicture Picture(int points) const;
    std::vector<Core::IAttr*> PictureInputs();

protected:
    // The setter hooks and the "Save" process of both editors; an editor
    // may hide one with its own that calls it.
    void OnSetBaseSymbol(std::shared_ptr<Exchange::Instrument>& instrument);
    void OnSetSelectedSeries(std::shared_ptr<Exchange::OptionSeries>& series);
    bool OnSetCalcDate(Core::DateTime& stored, const Core::DateTime& value);
    bool OnSetFuturesLast(double& stored, const double& value);
    bool OnSetAmountStrike(int& stored, const int& value);
    bool OnSetRefresh(bool& stored, const bool& value);
    bool OnSetCSIV(double& stored, const double& value);
    bool OnSetSmile(double& stored, const double& value);
    bool RunSave(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);

    sigslot::scoped_connection listLoaded_;
    // Autorefresh: a refresh every Refreshtime seconds of the server's clock.
    sigslot::scoped_connection autoRefresh_;
    Core::ConnectionGuard settingsGuard_;
    // The rows' links to their calls' server defaults.
    Core::ConnectionGuard rowsGuard_;
    bool rebuilding_ = false;
    bool recalculating_ = false;
    bool settingBase_ = false;
    bool internal_ = false;
    // CSIV was typed by the trader: kept, not computed (0 computes again).
    bool csivTyped_ = false;

private:
    friend struct EditorOps<E>;
    using Ops = EditorOps<E>;

    // A number the rows are computed from: refused unless a number ("<what>
    // must be a number"), stored (0 for one below 0 where floorAtZero), then
    // the rows computed again in work mode outside a rebuild.
    bool StoreNumber(double& stored, double value, const char* what, bool floorAtZero);

    E& self() noexcept { return static_cast<E&>(*this); }
    const E& self() const noexcept { return static_cast<const E&>(*this); }
};

class VolatilityEditor final : public VolatilityEditorBase<VolatilityEditor, VolatilityEditorItem> {
public:
    // After the group's members; the ids follow the declarations.
    Core::One2OneAssocAttr<VolatilityEditor, Exchange::Account, Core::HoldWeak, 17> Account;
    Core::StringAttr<VolatilityEditor, 18> Title;
    Core::IntAttr<VolatilityEditor, 19> MaxValueView{200};
    // The server's refusal of a call the last save sent, or empty.
    Core::StringAttr<VolatilityEditor, 20> ServerRefusal;

    static void DeclareAttrs(Decl& d);

private:
    friend struct EditorOps<VolatilityEditor>;
};

class VolatilityEditorEx final : public VolatilityEditorBase<VolatilityEditorEx, VolatilityEditorItemEx> {
public:
    // After the group's members; the ids follow the declarations.
    Core::LongAttr<VolatilityEditorEx, 17> MinutesPerYear{347760};
    Core::DoubleAttr<VolatilityEditorEx, 18> OrsinCoef{1.0};
    Core::DoubleAttr<VolatilityEditorEx, 19> Orsin2Coef{1.0};
    Core::DoubleAttr<VolatilityEditorEx, 20> OrsinCoef2{1.0};
    Core::DoubleAttr<VolatilityEditorEx, 21> Orsin2Coef2{1.0};
    Core::BoolAttr<VolatilityEditorEx, 22> OrsinCoefActive;
    Core::BoolAttr<VolatilityEditorEx, 23> Orsin2CoefActive;
    Core::BoolAttr<VolatilityEditorEx, 24> OrsinCoef2Enabled;
    Core::BoolAttr<VolatilityEditorEx, 25> Orsin2Coef2Enabled;
    Core::IntAttr<VolatilityEditorEx, 26> DefaultDayMinutes{1380};
    Core::BoolAttr<VolatilityEditorEx, 27> CalendarAutoTime{true};
    Core::IntAttr<VolatilityEditorEx, 28> MinutesToExpiration;
    Core::BoolAttr<VolatilityEditorEx, 29> CalcCoef;
    Core::DoubleAttr<VolatilityEditorEx, 30> SumEditedMinutes;
    Core::StringAttr<VolatilityEditorEx, 31> SelectedCalendarName;
    Core::StringAttr<VolatilityEditorEx, 32> Title;
    Core::IntAttr<VolatilityEditorEx, 33> MaxValueView{100};
    Core::BoolAttr<VolatilityEditorEx, 34> OrsinCoefEnableToCSIV;
    Core::BoolAttr<VolatilityEditorEx, 35> Orsin2CoefEnableToCSIV;
    // The server's refusal of a call the last save sent, or empty.
    Core::StringAttr<VolatilityEditorEx, 36> ServerRefusal;

    static void DeclareAttrs(Decl& d);
    void OnModeChanged(Core::BizObjMode mode) override;

    void CalcCoefficients();

private:
    friend struct EditorOps<VolatilityEditorEx>;

    // The group's hooks, then the calendar followed.
    void OnSetBaseSymbol(std::shared_ptr<Exchange::Instrument>& instrument);
    void OnSetSelectedSeries(std::shared_ptr<Exchange::OptionSeries>& series);
    bool OnSetRefresh(bool& stored, const bool& value);
    bool OnSetCalcCoef(bool& stored, const bool& value);
    bool OnSetMinutesToExpiration(int& stored, const int& value);
    bool OnSetMinutesPerYear(int& stored, const int& value);
    bool OnSetDefaultDayMinutes(int& stored, const int& value);
    // MinutesToExpiration from the trade calendar, while CalendarAutoTime.
    void FollowCalendar();
};

}  // namespace Calculators
