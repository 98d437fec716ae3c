#include "SimServer/Strategies/LegEngine.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace SimServer::Strategies {

namespace {

std::int64_t& LegEntry(std::vector<std::pair<std::string, std::int64_t>>& entries, const std::string& key)
{
    for (auto& [name, value] : entries)
        if (name == key)
            return value;
    return entries.emplace_back(key, 0).second;
}

std::int64_t LegHeld(const std::vector<std::pair<std::string, std::int64_t>>& entries, const std::string& key)
{
    for (const auto& [name, value] : entries)
        if (name == key)
            return value;
    return 0;
}

}  // namespace

double Leg::Beyond(std::int64_t amount) const
{
    const double price = Touch() + (Buys() ? 1 : -1) * static_cast<double>(amount) * Step;
    return Market::RoundToStep(std::max(price, Step), Step);
}

std::vector<Leg> LegEngine::ReadLegs(Context& c)
{
    std::vector<Leg> legs;
    for (const std::string& key : c.Legs()) {
        Leg leg;
        leg.Key = key;
        leg.Ticker = c.P(key + "|Ticker");
        leg.Shares = c.Int(key + "|Shares");
        leg.Coeff = c.Int(key + "|Coeff");
        leg.LimitEnter = c.Flag(key + "|EnableLimitEnter");
        leg.Depth = c.Int(key + "|MaxOrderDepth");
        leg.State = c.State(leg.Ticker);
        leg.Step = leg.State.Instrument ? leg.State.Instrument->PriceStep : 0;
        legs.push_back(std::move(leg));
    }
    return legs;
}

double LegEngine::MarketCost(const std::vector<Leg>& legs)
{
    double cost = 0;
    for (const Leg& l : legs)
        cost += static_cast<double>(l.Coeff * l.Shares) * l.Touch();
    return cost;
}

bool LegEngine::AllQuoted(const std::vector<Leg>& legs)
{
    return std::all_of(legs.begin(), legs.end(), [](const Leg& l) { return l.Shares == 0 || l.Touch() > 0; });
}

double LegEngine::TheorCost(const std::vector<Leg>& legs)
{
    double cost = 0;
    for (const Leg& l : legs)
        cost += static_cast<double>(l.Coeff * l.Shares) * l.Mid();
    return cost;
}

std::string LegEngine::Describe(const Context& c) const
{
    std::string text;
    for (const std::string& key : c.Legs()) {
        const std::int64_t shares = c.Int(key + "|Shares");
        text += fmt::format("{}{}{} {}", text.empty() ? "" : " ", shares < 0 ? "-" : "+", std::llabs(shares),
                            c.P(key + "|Ticker"));
    }
    return fmt::format("{} at {}", text.empty() ? "No legs" : text, c.P("TargetProfit"));
}

std::vector<std::string> LegEngine::StartReasons(Context& c)
{
    std::vector<std::string> reasons;
    const std::vector<Leg> legs = ReadLegs(c);
    if (legs.empty())
        reasons.push_back("The strategy has no leg");
    if (c.Number("TargetProfit") == 0)
        reasons.push_back("Value of 'TargetProfit' should not be empty!");
    if (c.Int("LotCount") < 1)
        reasons.push_back("LotCount must be at least 1");
    if (c.Int("BasketSize") < 1)
        reasons.push_back("BasketSize must be above 0");
    for (const Leg& l : legs) {
        if (!l.State.Instrument)
            reasons.push_back(fmt::format("Unknown instrument '{}'", Printable(l.Ticker)));
        else if (l.State.Instrument->Type == Exchange::InstrumentType::Index)
            reasons.push_back(fmt::format("{} is an index and is not traded", l.Ticker));
        else if (l.State.Expired)
            reasons.push_back(fmt::format("{} has expired", l.Ticker));
        else if (l.Shares == 0)
            reasons.push_back(fmt::format("Leg {} has no shares", l.Key));
    }
    return reasons;
}

void LegEngine::OnStart(Context& c, Values& values)
{
    leadFilled_ = 0;
    followersSent_.clear();
    startPositions_.clear();
    haveMin_ = false;
    for (const std::string& key : c.Legs()) {
        const std::string& ticker = c.P(key + "|Ticker");
        LegEntry(startPositions_, ticker) = c.Position(ticker).Shares;
    }
    if (c.Status() == kDone || c.Int("ExecLot") >= c.Int("LotCount")) {
        c.Set("ExecLot", "0");
        values["ExecLot"] = "0";
    }
}

void LegEngine::OnFill(Context&, const EngineOrder& order, std::int64_t shares, double)
{
    if (order.Tag == kLeadTag && order.Ticker == leadTicker_)
        leadFilled_ += shares;
}

std::int64_t LegEngine::LotsDone(Context& c, const std::vector<Leg>& legs) const
{
    std::int64_t lots = std::numeric_limits<std::int64_t>::max();
    for (const Leg& l : legs) {
        if (l.Shares == 0)
            continue;
        const std::int64_t held = c.Position(l.Ticker).Shares - LegHeld(startPositions_, l.Ticker);
        lots = std::min(lots, std::max<std::int64_t>(0, held / l.Shares));
    }
    return lots == std::numeric_limits<std::int64_t>::max() ? 0 : lots;
}

void LegEngine::ReportValues(Context& c, const std::vector<Leg>& legs, double (*enterPrice)(const Leg&, Context&))
{
    const double market = MarketCost(legs);
    if (AllQuoted(legs) && (!haveMin_ || market < minTarget_)) {
        minTarget_ = market;
        haveMin_ = true;
    }
    const std::int64_t lots = LotsDone(c, legs);
    double executed = 0;
    for (const Leg& l : legs) {
        const EnginePosition p = c.Position(l.Ticker);
        const std::int64_t held = p.Shares - LegHeld(startPositions_, l.Ticker);
        executed += static_cast<double>(l.Coeff * held) * p.OpenPrice;
    }
    Values values{{"MarketTarget", WriteDouble(market)},
                  {"TheorTarget", WriteDouble(TheorCost(legs))},
                  {"MinTarget", WriteDouble(minTarget_)},
                  {"ExecLot", WriteInt(lots)},
                  {"TotalExecTarget", WriteDouble(lots ? executed : 0.0)},
                  {"ExecTarget", WriteDouble(lots ? executed / static_cast<double>(lots) : 0.0)}};
    const std::int64_t lotCount = c.Int("LotCount");
    for (const Leg& l : legs) {
        const double enter = enterPrice(l, c);
        const double possible = market + static_cast<double>(l.Coeff * l.Shares) * (enter - l.Touch());
        const std::int64_t held = c.Position(l.Ticker).Shares - LegHeld(startPositions_, l.Ticker);
        values[l.Key + "|Status"] = fmt::format("{} of {}", held, l.Shares * lotCount);
        values[l.Key + "|PossibleEnterPrice"] = WriteDouble(enter);
        values[l.Key + "|PossibleTarget"] = WriteDouble(possible);
        values[l.Key + "|MarketOrderIndent"] = WriteDouble(static_cast<double>(l.Depth) * l.Step);
        values[l.Key + "|TPrice"] = WriteDouble(l.Mid());
    }
    c.Update(values);
}

bool LegEngine::PlaceOrFail(Context& c, const Leg& leg, std::int64_t shares, double price, int tag)
{
    if (shares == 0)
        return true;
    const Context::Placed placed = c.Place(leg.Ticker, shares, price, tag);
    if (placed.Id == 0) {
        c.Fail(fmt::format("Order on leg {} refused: {}", leg.Key, placed.Reason));
        return false;
    }
    c.Row(fmt::format("Order {} {} {}@{}", placed.Id, leg.Ticker, shares, WriteDouble(price)));
    return true;
}

bool LegEngine::SendFollowers(Context& c, const std::vector<Leg>& legs, const Leg& lead, bool marketOnly)
{
    if (lead.Shares == 0)
        return true;
    for (const Leg& l : legs) {
        if (l.Key == lead.Key || (marketOnly && l.LimitEnter))
            continue;
        // In proportion to what the lead filled, whole contracts.
        const std::int64_t due = leadFilled_ * l.Shares / lead.Shares;
        std::int64_t& sent = LegEntry(followersSent_, l.Ticker);
        if (due == sent)
            continue;
        const std::int64_t shares = due - sent;
        Leg side = l;
        side.Shares = shares;
        if (!PlaceOrFail(c, l, shares, side.Beyond(l.Depth), kFollowTag))
            return false;
        sent = due;
    }
    return true;
}

}  // namespace SimServer::Strategies
