#pragma once
// The price-history chart of one instrument: bars (Points) of DataTimeFrame
// minutes over DaysBack days, asked of the data feed while the chart works,
// then one more bar each time the server completes one; its drawing style
// and display settings; and its indicator lines (settings only: the chart
// form computes and draws them, see Indicators.h).
//
// Every change of Ticker, DataTimeFrame or DaysBack asks again: the points
// empty and the old feed's connection is dropped first, so bars of two
// feeds never mix. A chart restored with the layout before login asks once
// the instruments arrive, and again after every later login (the server
// forgot its feeds). The settings and indicators are kept with the pane;
// the points never are.
//
// The chart reaches the catalogue and the data feed through the services it
// was given; a chart the program makes from its panes takes those the
// module's install gave for them.
//
// UI thread only (the bar packets are handled there); no locks.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "ClientBizObjLib/DomainModule.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/OHLCChart/ChartIndicator.h"
#include "ClientBizObjLib/OHLCChart/OHLCChartPoint.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/SelectAttr.h"
#include "Platform/Signals/Connection.h"

namespace Core {
class ProcessCall;
}

namespace Exchange {

struct OHLCDto;

class OHLCChart final : public Core::BizObjImpl<OHLCChart, Core::BizObj> {
public:
    // Days back travels as an unsigned 16-bit count.
    static constexpr int kMaxDaysBack = 65535;

    InstrumentAttr<OHLCChart, Instrument, 0> Ticker;
    Core::One2ManyAssocAttr<OHLCChart, OHLCChartPoint, 1> Points;
    // Minutes per bar: 1, 5, 15, 60, 180 ("3hr"), 840 ("day").
    Core::SelectAttr<OHLCChart, 2> DataTimeFrame;
    Core::IntAttr<OHLCChart, 3> DaysBack{1};
    // "Stick", "Bar", "OpenClose", "Line".
    Core::SelectAttr<OHLCChart, 4> CandleType;
    Core::BoolAttr<OHLCChart, 5> Connected2Desk;
    Core::BoolAttr<OHLCChart, 6> HorizontalLine;
    Core::One2ManyAssocAttr<OHLCChart, ChartIndicator, 7> Indicators;
    Core::BoolAttr<OHLCChart, 8> ShowVolume;

    OHLCChart();
    ~OHLCChart() override;
    static void DeclareAttrs(Decl& d);

    // In working mode with an instrument: subscribes its quotes, empties
    // Points, drops the old feed and starts one for the current settings.
    // Errors are logged; a failure before the points empty leaves them.
    void Request();
    // One answer of the feed: its records, newest first, appended oldest
    // first with Idx continuing from the points held.
    void OnOHLCData(const std::deque<OHLCDto>& records);
    // The five default indicators that are missing, in their order.
    void AddDefaultIndicators();
    // Adds an indicator unless one of the name (exact) is there.
    void AddIndicator(const std::string& name, const std::string& color);
    static std::shared_ptr<OHLCChartPoint> MakePoint(const Core::DateTime& time, Core::Decimal6 open,
                                                     Core::Decimal6 high, Core::Decimal6 low, Core::Decimal6 close,
                                                     Core::Decimal6 volume);

    // Entering working mode adds the default indicators, then asks.
    void OnModeChanged(Core::BizObjMode mode) override;

    // The feed connection is live; for tests.
    bool HasFeed() const noexcept { return feed_.connected(); }

    // The services of the charts the program makes from its panes (the
    // module's install gives them); a chart takes them when it is made.
    static void SetPaneServices(const Domain::Services& services);
    // The services the chart uses from now on (before its working mode).
    void UseServices(const Domain::Services& services) { services_ = services; }
    const Domain::Services& GetServices() const noexcept { return services_; }

private:
    void OnTickerChanged(std::shared_ptr<Instrument>& instrument);
    // The kept ticker found its instrument (a chart restored before login,
    // or the instruments made anew at a login).
    void OnTickerResolved(std::shared_ptr<Instrument>& instrument);
    void OnTimeFrameSet(const std::string& text, std::int64_t id);
    bool OnDaysBack(int& stored, const int& requested);
    // A stored bar length or candle style that is not one of the values.
    bool OnUnknownChoice(const Core::ISelectAttr& attr, const std::string& text);
    bool RunRequest(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages);

    sigslot::scoped_connection feed_;
    // The ticker resolved since the last request: its followers are told.
    bool tickerResolved_ = false;
    // Each arrival of the instrument list (every login) asks again.
    sigslot::scoped_connection listLoaded_;
    Domain::Services services_;
};

using OHLCChartPtr = std::shared_ptr<OHLCChart>;

}  // namespace Exchange
