#pragma once
// What the hedging strategies (hedger, range hedger, re-hedger) share: the
// greeks of the positions they hedge and the prices of their orders.
//
// The book of a strategy is the account's positions on the base of its
// Ticker (an equity or an index is its own base, a futures its parent's, or
// its own without one, an option its parent's), in PosGroup when it names
// one. A futures, an equity or an index counts delta 1 a contract and no
// vega; an option its model delta and vega (per volatility point) at its
// volatility, OptionEquityRatio times.
#include <string>
#include <vector>

#include "SimServer/Strategies/Engine.h"

namespace SimServer::Strategies {

struct HedgeBook {
    std::string Base;  // the base's ticker; empty when the Ticker has none
    std::size_t Positions = 0;  // how many positions it holds
    double Delta = 0;
    double Vega = 0;
    // The greeks of one contract of the Ticker.
    double TickerDelta = 0;
    double TickerVega = 0;
};

// How the strategies value options: the market's smile ("Instrument"), or
// the trader's default volatilities ("MarketMaker", "Position"), the smile
// where the trader keeps none.
enum class VolatilitySource { Instrument, MarketMaker, Position };
VolatilitySource ReadVolatilitySource(const std::string& text);

// The positions of the book as read once, to be valued at several prices.
struct BookLegs {
    struct Leg {
        double Shares = 0;
        Market::InstrumentState State;
        double Volatility = 0;  // percent, options only
    };
    std::string Base;
    Leg Ticker;  // one contract
    std::vector<Leg> Held;
};
BookLegs ReadBookLegs(Context& c, VolatilitySource source);
// The book's greeks with every underlying moved by the factor move (1: as
// they are now).
HedgeBook ValueBook(const BookLegs& legs, double ratio, double move = 1.0);
// Both at once, at today's prices.
HedgeBook ReadHedgeBook(Context& c, VolatilitySource source, double ratio);

// The base of an instrument of the universe (its index there), -1 when none.
int BaseOf(const Market::Universe& u, int instrument);

// The price of a hedge order of the signed shares in the Ticker:
// "Market" the far side (the ask to buy, the bid to sell), "Theor" the
// instrument's mark, "Spread" the near side, "Last" the mark; mid the middle
// of the spread instead; then shifted indent steps toward the other side,
// rounded to the step and kept above 0.
double HedgePrice(const Market::InstrumentState& s, const std::string& orderType, std::int64_t shares, int indent,
                  bool mid = false);

// need rounded toward zero to a whole number of baskets, at most as many as
// an order of 2^31 - 1 contracts holds (0 for NaN or no basket).
std::int64_t WholeBaskets(double need, std::int64_t basket);

// The start reasons every hedging strategy shares: the Ticker's, a
// HedgeType that is neither "Delta" nor "Vega", no positions to hedge.
std::vector<std::string> HedgeStartReasons(Context& c, bool optionsTaken);

// What the three hedgers share: their start reasons (HedgeStartReasons, then
// the kind's own) and, for a kind that counts them, TradedShares: 0 at each
// start, each fill's contracts added.
class HedgerEngine : public Engine {
public:
    HedgerEngine(bool optionsTaken, bool countsTraded) : optionsTaken_(optionsTaken), countsTraded_(countsTraded) {}
    std::vector<std::string> StartReasons(Context& c) final;
    void OnStart(Context& c, Values& values) override;
    void OnFill(Context& c, const EngineOrder& o, std::int64_t shares, double price) override;

protected:
    virtual void AddStartReasons(Context&, std::vector<std::string>&) {}

private:
    bool optionsTaken_;
    bool countsTraded_;
};

}  // namespace SimServer::Strategies
