#pragma once
// The option series chart: the market's smile of one option series of a base
// instrument. Around the base's price it takes 2 x StrikeCount + 1 strikes
// of the series (Strikes), follows an option at each (Items: the calls, the
// puts, or the out-of-the-money side by ShowOptionType) and draws the
// implied volatility (percent) of their ask, bid and last prices and their
// day volumes as four lines, one item each in ImpVolatilityAsk,
// ImpVolatilityBid, ImpVolatilityLast and DayVolume; a strike whose price
// has no solution is left out of its line.
//
// In work mode the lines are computed again every UpdatePeriod seconds of
// the server's clock (at least 1), and every TimeStep the line chosen by
// SeriesType is kept in HistoryItems as a line by Strikes (0 where it has no
// value), the newest last and at most TimeSeriesCount of them; without a
// time step or a series type no history is taken. When the strikes move with
// the price, the history's values move with their strikes. A new series
// starts the history again.
//
// Setting BaseInstrument in work mode chooses the series: an option stands
// for its underlying and its own series, an underlying brings its earliest
// series, and one without series leaves SelectedSeries empty. Only
// BaseInstrument is kept with a layout; a chart restored with it chooses the
// earliest series when it enters work mode (once the server's instrument
// list is there). TimeSeriesCount is refused above 20 and below 0.
// UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "ClientBizObjLib/OptionCharts/OptionSeriesChartItems.h"
#include "ClientBizObjLib/OptionCharts/OptionSeriesItem.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/SelectAttr.h"
#include "Platform/Signals/Connection.h"

namespace Core {
class ProcessCall;
}

namespace Charts {

class OptionSeriesChart final : public Core::BizObjImpl<OptionSeriesChart, Core::BizObj> {
public:
    static constexpr int kMaxTimeSeriesCount = 20;
    // SeriesType ids (a mark's too).
    enum SeriesKind { kAsk = 0, kBid = 1, kLast = 2 };
    // ShowOptionType ids; none shows the out-of-the-money side.
    enum OptionKind { kCalls = 0, kPuts = 1, kOutOfTheMoney = 2 };
    // TimeStep ids are the step's minutes: 1, 5, 15, 60.

    Exchange::InstrumentAttr<OptionSeriesChart, Exchange::Instrument, 0> BaseInstrument;
    // Weak: the underlying holds its series.
    Core::One2OneAssocAttr<OptionSeriesChart, Exchange::OptionSeries, Core::HoldWeak, 1> SelectedSeries;
    Core::One2ManyAssocAttr<OptionSeriesChart, OptionSeriesItem, 2> Items;
    Core::SelectAttr<OptionSeriesChart, 3> TimeStep;
    Core::IntAttr<OptionSeriesChart, 4> TimeSeriesCount{5};
    Core::SelectAttr<OptionSeriesChart, 5> SeriesType;
    Core::DoubleVectorAttr<OptionSeriesChart, 6> Strikes;
    Core::LongAttr<OptionSeriesChart, 7> UpdatePeriod{30};
    Core::One2ManyAssocAttr<OptionSeriesChart, OptionSeriesChartMark, 8> Marks;
    Core::One2ManyAssocAttr<OptionSeriesChart, OptionSeriesChartMark, 9> SelectedMarks;
    Core::One2ManyAssocAttr<OptionSeriesChart, OptionSeriesHistoryItem, 10> HistoryItems;
    Core::IntAttr<OptionSeriesChart, 11> StrikeCount{5};
    Core::SelectAttr<OptionSeriesChart, 12> ShowOptionType;
    Core::One2ManyAssocAttr<OptionSeriesChart, OptionSeriesVolatilityItem, 13> ImpVolatilityAsk;
    Core::One2ManyAssocAttr<OptionSeriesChart, OptionSeriesVolatilityItem, 14> ImpVolatilityBid;
    Core::One2ManyAssocAttr<OptionSeriesChart, OptionSeriesVolatilityItem, 15> ImpVolatilityLast;
    Core::One2ManyAssocAttr<OptionSeriesChart, OptionSeriesVolatilityItem, 16> DayVolume;

    OptionSeriesChart();
    ~OptionSeriesChart() override;
    static void DeclareAttrs(Decl& d);
    void OnModeChanged(Core::BizObjMode mode) override;

    // The strikes and the followed options again from the series and the
    // base's price (only when they differ), then the lines.
    void Rebuild();
    // The four lines from the followed options' quotes now.
    void RefreshLines();
    // Keeps the line chosen by SeriesType in HistoryItems.
    void TakeSnapshot();
    // A visible mark of this chart at (x, y) for its series type, added to
    // Marks.
    std::shared_ptr<OptionSeriesChartMark> AddMark(const std::string& name, double x, double y);
    // The line of ImpVolatilityAsk, ImpVolatilityBid or ImpVolatilityLast by
    // a SeriesType id (none: the last prices'); empty before the first
    // refresh.
    std::shared_ptr<OptionSeriesVolatilityItem> LineOf(std::int64_t seriesType) const;
    std::shared_ptr<OptionSeriesVolatilityItem> VolumeLine() const;
    // The SeriesType values (a mark's too).
    static void FillSeriesTypes(Core::SelectValues& values);

private:
    void OnBaseInstrumentChanged(std::shared_ptr<Exchange::Instrument>& instrument);
    void OnSelectedSeriesChanged();
    bool CheckTimeSeriesCount(int& stored, const int& value);
    void TimeStepValues(Core::SelectValues& values, std::int64_t& id);
    void SeriesTypeValues(Core::SelectValues& values, std::int64_t& id);
    void OptionTypeValues(Core::SelectValues& values, std::int64_t& id);
    void ChooseSeries(const std::shared_ptr<Exchange::Instrument>& instrument);
    void CarryHistoryTo(const std::vector<double>& strikes);
    void Schedule();
    void ScheduleSnapshots();
    bool RunRefresh(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);
    bool RunAddMark(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);

    // The base-change flag: set while the base's hook chooses the series.
    bool changingBase_ = false;
    sigslot::scoped_connection listLoaded_;
    sigslot::scoped_connection refreshTimer_;
    sigslot::scoped_connection snapshotTimer_;
    Core::ConnectionGuard settingsGuard_;
};

using OptionSeriesChartPtr = std::shared_ptr<OptionSeriesChart>;

}  // namespace Charts
