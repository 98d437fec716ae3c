#pragma once
// The book of every displayed position on one underlying: the positions in
// the instrument itself and in its options, with totals, greeks and the
// guarantee margin the server computes for the book. Follows the quotes of
// its instrument and recalculates when the price leaves a band of five price
// steps around the price of the last recalculation, and when an option that
// had no volatility at the last recalculation gets one. While its graph is
// the one shown, the same moves redraw its profit-and-loss curves: the live
// one each time, the four dated ones at most once a minute; a volatility
// that arrives values all five again. The money processor that made the book
// gives its flags, its graph and the feed that answers its margin requests;
// a book made on its own has none of them. UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "ClientBizObjLib/Accounting/Position.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "Platform/Signals/Connection.h"
#include "Platform/Ui/UiPoster.h"

namespace Exchange {

class MarginPortfolio;
class MoneyProcessor;

class AggPosition final : public Core::BizObjImpl<AggPosition, Core::BizObj> {
public:
    InstrumentAttr<AggPosition, Instrument, 0> Ticker;
    Core::DoubleAttr<AggPosition, 1> TotalShares;  // sum of |Shares|
    Core::LongAttr<AggPosition, 2> TotalSymbols;
    Core::DoubleAttr<AggPosition, 3> GM;
    Core::DoubleAttr<AggPosition, 4> Delta;
    Core::DoubleAttr<AggPosition, 5> Gamma;
    Core::DoubleAttr<AggPosition, 6> Theta;  // per calendar day
    Core::DoubleAttr<AggPosition, 7> Vega;  // per volatility point
    Core::One2ManyAssocAttr<AggPosition, Position, 8> Positions;
    Core::DoubleAttr<AggPosition, 9> VM;

    ~AggPosition() override;
    static void DeclareAttrs(Decl& d);

    // An empty book with that identifier (the class's typed creation), and
    // a new book of the processor.
    using Core::BizObjImpl<AggPosition, Core::BizObj>::Create;
    static std::shared_ptr<AggPosition> Create(const std::shared_ptr<MoneyProcessor>& processor);

    // Entering work mode with an instrument: totals, then the quote slot.
    void OnModeChanged(Core::BizObjMode mode) override;
    void RecalcTotals();
    // Asks the server for the book's margin; GM follows the latest answer.
    void RequestGM();
    // The underlying's quotes, read from it; its quote listener runs it at
    // most once a turn of the loop.
    void OnQuote(const Instrument& instrument);
    // A quote of one of the book's options: its volatility may have arrived.
    // Its quote listener runs it once a turn for the options quoted.
    void OnOptionQuote(const Instrument& option);
    // The server's default volatilities (position volatilities) arrived.
    void OnVolatilitiesArrived();
    // Shares as they count for greeks: an option on "CBOE" counts 100 a share.
    static double EffectiveShares(const Position& position);

    // The profit-and-loss graph: the book's curves in the money processor's
    // PLGraphItem over its XAxis. ShowGraph makes this book's graph the one
    // shown and builds it; HideGraph stops its updates.
    void ShowGraph();
    void HideGraph();
    // The book's price grid (once) and the money processor's XAxis from it.
    void BuildXAxis();
    // The live curve now; the dated ones too when a minute has passed.
    void UpdateGraph();
    // The five curves, when PLGraphItem holds none: now, three steps towards
    // the earliest expiry of the book, and a minute before it.
    void CreateGraphItems();
    // The book's profit or loss at each price of XGrid, valued at t.
    std::vector<double> CalcPLCurve(const Core::DateTime& t) const;
    // One position's profit or loss with the underlying at x, valued at t.
    // An option at or after its expiry is worth its intrinsic value at x;
    // before, it is valued with its position volatility while the money
    // processor of its account says so.
    static double PositionPL(double x, const Position& position, const Core::DateTime& t);

    double RefPrice = 0;
    std::vector<double> XGrid;
    Core::DateTime LastDatedUpdate;
    bool GraphShown = false;
    bool GraphLocked = false;

private:
    void SendGMRequest(const std::string& account, MarginPortfolio& portfolio);
    void OnGMCalculated(std::uint64_t request, double gm);
    // A volatility arrived: the shown graph's five curves are valued again.
    void RevalueGraph();

    void OnQuotesOfTheTurn();
    void OnOptionQuotesOfTheTurn();
    // The processor's PosVolatility; false for a book of none.
    bool UsesPosVolatility() const;

    std::weak_ptr<MoneyProcessor> processor_;

    sigslot::scoped_connection quoteConnection_;
    std::vector<sigslot::scoped_connection> optionConnections_;
    Platform::Ui::DeferredRecalc quoteRecalc_{[this] { OnQuotesOfTheTurn(); }};
    Platform::Ui::DeferredRecalc optionQuoteRecalc_{[this] { OnOptionQuotesOfTheTurn(); }};
    // The options quoted since their recalculation last ran.
    std::vector<const Instrument*> quotedOptions_;
    // The options valued without a volatility at the last recalculation.
    std::unordered_set<const Instrument*> withoutVolatility_;
    // The number of the latest margin request: older answers are dropped.
    std::uint64_t gmRequest_ = 0;
};

}  // namespace Exchange
