#pragma once
// The option payoff chart: a set of option, futures and equity positions,
// the base instrument found from them, a grid of underlying prices around
// the base price, and everything its form draws: the payoff at expiry over
// the grid with its break-evens and extremes, the greek totals at the base
// price, a family of greek or theoretical-P/L curves dated up to the nearest
// expiry (the first, "LiVE", following the market), and the guarantee
// margin of the positions asked of the server.
//
// Live mode (ChartMode) follows the base instrument's last price and today;
// off, the chart answers what-if questions at the trader's BaseSymbolPrice
// and CalcDate. Quotes recompute the totals and the live curve at most once
// a second and the dated curves at most once a minute, measured on the
// steady clock.
//
// Positions restored with the layout wait for the server's instrument list;
// a position whose instrument the complete list lacks is dropped then.
// UI thread only (quotes and margin answers are handled there).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/OptionCharts/ChartItems.h"
#include "ClientBizObjLib/OptionCharts/OptionChartPosition.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/SelectAttr.h"
#include "CoreObjLib/SteadyClock.h"
#include "Platform/Signals/Connection.h"
#include "Platform/Ui/UiPoster.h"

namespace Core {
class ProcessCall;
}
namespace Exchange {
class Account;
}

namespace Charts {

class OptionChart final : public Core::BizObjImpl<OptionChart, Core::BizObj> {
public:
    static constexpr int kMinPricePoints = 10;
    static constexpr int kMaxPricePoints = 10000;
    static constexpr int kMinPriceRange = 1;
    static constexpr int kMaxPriceRange = 100;
    static constexpr double kMinRate = -50;
    static constexpr double kMaxRate = 100;
    static constexpr int kMaxVolatilityShift = 200;
    // The dated curves drawn from the analysis date on.
    static constexpr int kMinGreekGraphs = 2;
    static constexpr int kMaxGreekGraphs = 5;
    static constexpr const char* kUnlimited = "<Unlimited>";
    // ShowGreekType ids.
    enum GreekKind { kDelta = 2, kGamma = 3, kTheta = 4, kVega = 5, kTPrice = 6, kGGamma = 7 };

    Exchange::InstrumentAttr<OptionChart, Exchange::Instrument, 0> BaseSymbol;
    Core::One2ManyAssocAttr<OptionChart, OptionChartPosition, 1> Positions;
    Core::LongAttr<OptionChart, 2> PricePointCount{200};
    Core::LongAttr<OptionChart, 3> PriceRange{15};
    Core::DoubleVectorAttr<OptionChart, 4> CommonXAxis;
    Core::BoolAttr<OptionChart, 5> ShowBaseSymbolPrice{true};
    Core::DoubleAttr<OptionChart, 6> BaseSymbolPrice{155540.0};
    Core::DoubleAttr<OptionChart, 7> TheorPL;
    Core::DoubleVectorAttr<OptionChart, 8> TheorPLResult;
    Core::BoolAttr<OptionChart, 9> ShowTheorPLResult{true};
    Core::DoubleAttr<OptionChart, 10> Delta;
    Core::DoubleAttr<OptionChart, 11> Gamma;
    Core::DoubleAttr<OptionChart, 12> Theta;
    Core::DoubleAttr<OptionChart, 13> Vega;
    Core::DoubleAttr<OptionChart, 14> Vanna;
    Core::DoubleAttr<OptionChart, 15> Charm;
    Core::DoubleAttr<OptionChart, 16> Vomma;
    Core::DoubleAttr<OptionChart, 17> Veta;
    Core::SelectAttr<OptionChart, 18> ShowGreekType;
    Core::IntAttr<OptionChart, 19> GreekGraphCount{5};
    Core::BoolAttr<OptionChart, 20> ChartMode{true};
    Core::DateTimeAttr<OptionChart, 21> CalcDate;
    Core::DoubleAttr<OptionChart, 22> Rate;
    Core::DoubleAttr<OptionChart, 23> GM;
    Core::One2ManyAssocAttr<OptionChart, GrossPLItem, 24> GrossPLs;
    Core::DoubleAttr<OptionChart, 25> GrossPL0P;
    Core::StringAttr<OptionChart, 26> MaxProfit;
    Core::StringAttr<OptionChart, 27> MaxProfitP;
    Core::StringAttr<OptionChart, 28> MaxLoss;
    Core::StringAttr<OptionChart, 29> MaxLossP;
    Core::One2ManyAssocAttr<OptionChart, GreekGraphItem, 30> GreekGraphs;
    Core::DoubleAttr<OptionChart, 31> Inv;
    Core::DoubleAttr<OptionChart, 32> GGamma;
    Core::One2OneAssocAttr<OptionChart, Exchange::Account, Core::HoldWeak, 33> GMAccount;
    Core::DoubleAttr<OptionChart, 34> TPremium;
    Core::BoolAttr<OptionChart, 35> ActualPrice;
    Core::BoolAttr<OptionChart, 36> RefreshImp;
    Core::StringAttr<OptionChart, 37> Name;
    Core::LongAttr<OptionChart, 38> VolatilityShift;
    Core::BoolAttr<OptionChart, 39> Point{true};
    Core::DoubleAttr<OptionChart, 40> Debit;
    Core::DoubleAttr<OptionChart, 41> SelectedBSPrise;
    Core::StringAttr<OptionChart, 42> GetGreeksInfo;
    Core::LongAttr<OptionChart, 43> SelectedSeries;
    Core::BoolAttr<OptionChart, 44> CalculationOfTheShift;
    Core::DoubleVectorAttr<OptionChart, 45> PLShiftGraphY;
    Core::StringAttr<OptionChart, 46> Title{std::string("strategy")};
    Core::DoubleAttr<OptionChart, 47> GMcoeff{1.0};
    Core::SelectAttr<OptionChart, 48> VolatilityType;
    Core::DoubleAttr<OptionChart, 49> CSIV;
    Core::DateTimeAttr<OptionChart, 50> ExpDate;
    Core::BoolAttr<OptionChart, 51> SetTpriceToOpenPrice;

    OptionChart();
    ~OptionChart() override;
    static void DeclareAttrs(Decl& d);

    void OnModeChanged(Core::BizObjMode mode) override;

    void Refresh();
    void Recalculate();
    void RefreshGM();
    void OnGMResult(double value);

    void UpdateBaseSymbol();
    std::shared_ptr<Exchange::Instrument> FindBaseInstrument() const;
    double GetBasePrice() const;
    void BuildPriceGrid();
    void RenumberPositions();
    void RefreshPositions();
    void SetLiveMode(bool on);
    bool IsLive() const { return live_.connected(); }
    void OnBaseQuote(const Exchange::Instrument& instrument);
    // Binds each position's volatility source; the tickers without one are
    // returned.
    std::vector<std::string> CheckVolatilitySource();

    // Payoff evaluation.
    double PLAt(double price) const;
    void CalcSummary();
    void CalcTPremium();
    void CalcTotals();
    void BuildGreeksInfo(double price);
    // The slope of the total payoff above every strike (money or points as
    // the chart shows).
    double RightTailSlope() const;

    // Greek graphs.
    std::pair<Core::DateTime, int> FindExpiry(const Core::DateTime& calc) const;
    void BuildGreekGraphs();
    std::vector<double> GreekGraphValues(const Core::DateTime& date);
    void UpdateLiveGraph();
    void RefreshGreekGraphs();

    // Instruments dropped on the chart, with their shares and prices (0:
    // none given): each but an index becomes a working position (shares 1,
    // the instrument's last price when none is given); one that fails its
    // checks is left out with its messages. The chart is refreshed once
    // and keeps its live mode. False when any message was added.
    struct DroppedItem {
        std::shared_ptr<Exchange::Instrument> instrument;
        double shares = 0;
        double price = 0;
    };
    bool DropInstruments(const std::vector<DroppedItem>& items, std::vector<std::string>& messages);
    void AddDroppedPosition(const DroppedItem& item, std::vector<std::string>& messages);

    // True while the chart values its positions itself (a refresh, a
    // recalculation, the positions put to work): a position's own call for
    // a recalculation then waits for that pass, which values all of them.
    bool IsRecalculating() const { return recalculating_ != 0; }

    // The positions that take part: resolved and enabled, in order.
    std::vector<std::shared_ptr<OptionChartPosition>> EnabledPositions() const;

private:
    bool OnBaseSymbolPriceSet(double& stored, const double& value);
    void OnShowGreekTypeChanged(const std::string& text, std::int64_t id);
    bool CheckGreekGraphCount(int& stored, const int& value);
    bool OnChartModeSet(bool& stored, const bool& value);
    bool OnCalcDateSet(Core::DateTime& stored, const Core::DateTime& value);
    bool OnRateSet(double& stored, const double& value);
    bool OnPointSet(bool& stored, const bool& value);
    bool OnVolatilityShiftSet(int& stored, const int& value);
    bool OnActualPriceSet(bool& stored, const bool& value);
    bool OnRefreshImpSet(bool& stored, const bool& value);
    void OnVolatilityTypeChanged(const std::string& text, std::int64_t id);
    bool StoreCSIV(double& stored, const double& value);
    bool OnSetTpriceToOpenPrice(bool& stored, const bool& value);
    bool OnPricePointCountSet(int& stored, const int& value);
    bool OnPriceRangeSet(int& stored, const int& value);
    bool OnSelectedBSPriseSet(double& stored, const double& value);
    bool OnSelectedSeriesSet(int& stored, const int& value);
    bool RunRefresh(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);
    bool RunRefreshGM(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);
    void DropLostPositions();

    sigslot::scoped_connection live_;
    // The underlying's quotes are read at most once a turn of the loop.
    Platform::Ui::DeferredRecalc baseQuoteRecalc_{[this] {
        if (std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get())
            OnBaseQuote(*base);
    }};
    sigslot::scoped_connection listLoaded_;
    bool openPriceUpdate_ = false;
    std::size_t positionCount_ = 0;
    Core::SteadyTime lastLiveUpdate_{};
    // The grid was laid out before the underlying had a price (a chart
    // restored before the market's first quote): laid out again on one.
    bool gridWithoutPrice_ = false;
    Core::SteadyTime lastGraphRefresh_{};
    std::uint64_t gmRequest_ = 0;
    // The trader chose the volatility source (a box may name what lacks one).
    bool volatilityTypeChosen_ = false;
    int recalculating_ = 0;
};

using OptionChartPtr = std::shared_ptr<OptionChart>;

}  // namespace Charts
