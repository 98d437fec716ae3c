#pragma once
// What the strategies that trade several instruments as one lot share: their
// parameters and legs, the prices of a lot, the start checks, the reports
// and the legs that follow a leading leg's fills at market.
//
// A lot is every leg's Shares (signed: bought above 0, sold below). The cost
// of a lot at market is the sum over the legs of Coeff x Shares x the price
// the leg would trade at now (the ask to buy, the bid to sell); in theory
// the same at the mids. A leg "at market" is sent as a limit at its touch,
// MaxOrderDepth price steps beyond it at most.
#include <cstdint>
#include <string>
#include <vector>

#include "SimServer/Strategies/Engines.h"

namespace SimServer::Strategies {

struct Leg {
    std::string Key;  // the T of "T|..."
    std::string Ticker;
    std::int64_t Shares = 0;
    std::int64_t Coeff = 1;
    bool LimitEnter = true;
    std::int64_t Depth = 0;
    Market::InstrumentState State;
    double Step = 0;

    bool Buys() const { return Shares > 0; }
    // The side of the book the leg trades against now.
    double Touch() const { return Buys() ? State.Ask : State.Bid; }
    double Mid() const { return (State.Bid + State.Ask) / 2; }
    // The price "amount" steps beyond the touch, on the leg's side.
    double Beyond(std::int64_t amount) const;
};

class LegEngine : public Engine {
public:
    std::string Describe(const Context& c) const override;
    std::vector<std::string> StartReasons(Context& c) override;
    void OnStart(Context& c, Values& values) override;
    void OnFill(Context& c, const EngineOrder& order, std::int64_t shares, double price) override;

protected:
    static constexpr int kLeadTag = 1;
    static constexpr int kFollowTag = 2;

    static std::vector<Leg> ReadLegs(Context& c);
    static double MarketCost(const std::vector<Leg>& legs);
    // Whether every leg that trades has the quote it would trade at now: a
    // leg without one gives the lot no price at market.
    static bool AllQuoted(const std::vector<Leg>& legs);
    static double TheorCost(const std::vector<Leg>& legs);
    // The lots every leg holds since the start.
    std::int64_t LotsDone(Context& c, const std::vector<Leg>& legs) const;
    // The view's values (ExecLot, the targets) and each leg's, those that
    // changed; enterPrice gives a leg's possible entry price.
    void ReportValues(Context& c, const std::vector<Leg>& legs, double (*enterPrice)(const Leg&, Context&));
    // The legs other than the lead (only those that do not enter by a limit
    // when marketOnly) follow its fills since the start, in proportion, at
    // market; false when an order was refused (failed).
    bool SendFollowers(Context& c, const std::vector<Leg>& legs, const Leg& lead, bool marketOnly);
    // One order; false (the strategy failed) when the book refuses it.
    bool PlaceOrFail(Context& c, const Leg& leg, std::int64_t shares, double price, int tag);

    // What the lead has filled since the start, and what each follower was sent.
    std::int64_t leadFilled_ = 0;
    std::string leadTicker_;
    std::vector<std::pair<std::string, std::int64_t>> followersSent_;
    std::vector<std::pair<std::string, std::int64_t>> startPositions_;
    double minTarget_ = 0;
    bool haveMin_ = false;
};

}  // namespace SimServer::Strategies
