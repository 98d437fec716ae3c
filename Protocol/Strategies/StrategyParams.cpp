#include "Protocol/Strategies/StrategyParams.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "CoreObjLib/Decimal6.h"
#include "CoreObjLib/TextUtils.h"

namespace Remote::Strategies {

namespace {

using T = ParamType;
constexpr unsigned kRep = kReported;
constexpr unsigned kVolRep = kReported | kVolatility;
constexpr unsigned kDeltaRep = kReported | kRatio;
constexpr unsigned kModelRep = kReported | kModelPrice;
constexpr double kInt = kMaxInt32;
constexpr double kPx = kMaxPrice;
constexpr double kVol = kMaxVolatility;
constexpr double kLong = 9.2e18;
constexpr std::string_view kVolatilityTypes = "Instrument|MarketMaker|Position";

constexpr ParamDecl P(std::string_view name, ParamType type, std::string_view def, double min = 0, double max = 0,
                      unsigned rules = kTraderSets, std::string_view choices = {})
{
    return ParamDecl{name, type, def, min, max, rules, choices};
}

// What every strategy has.
constexpr ParamDecl kCommon[] = {
    P("Comment", T::Text, ""),
    P("AutoReStart", T::Bool, "false", 0, 0, kWhileRunning),
    P("MaxOrdersCount", T::Int, "0", 0, kInt),
    P("EnablePriceCorridor", T::Bool, "true"),
    P("PosGroup", T::Text, ""),
    P("StgName", T::Text, "", 0, 0, kRep),
    P("Description", T::Text, "", 0, 0, kRep),
    P("LastStartDate", T::DateTime, "0", 0, 0, kRep),
    P("CurrentStatusText", T::Text, "", 0, 0, kRep),
};

// What a strategy of one instrument has: the instrument, its position and
// working order.
constexpr ParamDecl kOneInstrument[] = {
    P("Ticker", T::Instrument, ""),
    P("OpenShares", T::Int, "0", -kInt, kInt, kRep),
    P("OpenPrice", T::Double, "0.0", -kPx, kPx, kRep),
    P("OrderShares", T::Int, "0", -kInt, kInt, kRep),
    P("OrderPrice", T::Double, "0.0", -kPx, kPx, kRep),
};

constexpr ParamDecl kLimit[] = {
    P("Price", T::Double, "0.0", 0, kPx, kNotZero | kPriceStep),
    P("Shares", T::Int, "1", -kMaxShares, kMaxShares, kNotZero),
    P("BasketSize", T::Int, "1", 0, kInt),
    P("StopPrice", T::Double, "0.0", 0, kPx),
    P("SharesRest", T::Int, "0", -kInt, kInt, kRep),
};

constexpr ParamDecl kVolatilityLimit[] = {
    P("Price", T::Double, "0.0", 0, kVol, kVolatility),
    P("Shares", T::Int, "0", -kMaxShares, kMaxShares, kNotZero),
    P("BasketSize", T::Int, "1", 0, kInt),
    P("SharesRest", T::Int, "0", -kInt, kInt, kRep),
    P("Sensibility", T::Int, "2", 0, kInt),
    P("TPrice", T::Double, "0.0", 0, kPx, kModelRep),
    P("BidVol", T::Double, "0.0", 0, kPx, kVolRep),
    P("AskVol", T::Double, "0.0", 0, kPx, kVolRep),
    P("LastVol", T::Double, "0.0", 0, kPx, kVolRep),
    P("ExpectedOrderPrice", T::Double, "0.0", 0, kPx, kRep),
    P("VolatilityType", T::Select, "Instrument", 0, 0, kTraderSets, kVolatilityTypes),
    P("OrderIndent", T::Int, "0", -kInt, kInt),
    P("UseVolatility", T::Double, "0.0", 0, kPx, kVolRep),
};

constexpr ParamDecl kSpeedTest[] = {
    P("BidIndent", T::Int, "10", -kInt, kInt),          P("OrderCount", T::Int, "10", 0, kInt),
    P("OrdersSend", T::Int, "0", 0, kInt, kRep),        P("MinPending", T::Int, "0", 0, kLong, kRep),
    P("MaxPending", T::Int, "0", 0, kLong, kRep),       P("AvgPending", T::Double, "0.0", 0, kLong, kRep),
    P("MinCanceled", T::Int, "0", 0, kLong, kRep),      P("MaxCanceled", T::Int, "0", 0, kLong, kRep),
    P("AvgCanceled", T::Double, "0.0", 0, kLong, kRep),
};

constexpr ParamDecl kMarketMaker[] = {
    P("Sensibility", T::Int, "1", -kInt, kInt),
    P("Shares", T::Int, "0", -kMaxShares, kMaxShares),
    P("Spread", T::Int, "14", 1, 50000),
    P("Indent", T::Double, "2.0", -kPx, kPx),
    P("Type", T::Select, "LastPrice", 0, 0, kTraderSets, "LastPrice|TPrice|Spread|DefVolatility"),
    P("Shift", T::Int, "0", -kInt, kInt),
    P("MaxShares", T::Int, "200", 0, kInt),
    P("Volatility", T::Double, "0.0", 0, kVol, kVolatility),
    P("BuyPrice", T::Double, "0.0", 0, kPx, kRep),
    P("BuyShares", T::Int, "0", 0, kInt, kRep),
    P("SellPrice", T::Double, "0.0", 0, kPx, kRep),
    P("SellShares", T::Int, "0", 0, kInt, kRep),
    P("ReferenceValue", T::Double, "0.0", -kPx, kPx, kRep),
    P("UseVolatility", T::Double, "0.0", 0, kPx, kVolRep),
};

constexpr ParamDecl kHedging[] = {
    P("BasketSize", T::Int, "1", -kInt, kInt),
    P("HedgeType", T::Text, "Delta"),
    P("Level", T::Double, "0.0", -kPx, kPx),
    P("CurrentLevel", T::Double, "0.0", -kPx, kPx, kRep),
    P("Step", T::Double, "0.0", 0, 100000),
    P("OrderType", T::Text, "Market"),
    P("OrderPriceCalc", T::Double, "0.0", -kPx, kPx, kRep),
    P("BaseTicker", T::Instrument, "", 0, 0, kRep),
    P("Indent", T::Int, "0", -kInt, kInt),
    P("NeedShares", T::Int, "0", -kInt, kInt, kRep),
    P("TickerDelta", T::Double, "0.0", -kPx, kPx, kDeltaRep),
    P("TickerVega", T::Double, "0.0", -kPx, kPx, kRep),
};

constexpr ParamDecl kRangeHedger[] = {
    P("BasketSize", T::Int, "0", -kInt, kInt),
    P("MaxBasketSize", T::Int, "0", -kInt, kInt),
    P("HedgeType", T::Text, "Delta"),
    P("Level", T::Double, "0.0", -kPx, kPx),
    P("CurrentLevel", T::Double, "0.0", -kPx, kPx, kRep),
    P("OrderType", T::Text, "Market"),
    P("OrderPriceCalc", T::Double, "0.0", -kPx, kPx, kRep),
    P("BaseTicker", T::Instrument, "", 0, 0, kRep),
    P("Indent", T::Int, "0", -kInt, kInt),
    P("NeedShares", T::Int, "0", -kInt, kInt, kRep),
    P("TickerDelta", T::Double, "0.0", -kPx, kPx, kDeltaRep),
    P("TickerVega", T::Double, "0.0", -kPx, kPx, kRep),
    P("MinLevel", T::Double, "0.0", -kPx, kPx),
    P("MaxLevel", T::Double, "0.0", -kPx, kPx),
    P("OrderTimeout", T::Int, "0", 0, 60),
    P("StartPrice", T::Double, "0.0", -kPx, kPx),
    P("StartPriceType", T::Text, "Not used"),
    P("OneStartPrice", T::Bool, "false"),
    P("MaxShares", T::Int, "0", -kInt, kInt),
    P("HoldOnLevel", T::Bool, "false"),
    P("StartPriceCrossed", T::Bool, "false", 0, 0, kRep),
    P("OrderSharesCalc", T::Int, "0", -kInt, kInt, kRep),
    P("TradedShares", T::Int, "0", -kInt, kInt, kRep),
    P("VolatilityType", T::Text, "Instrument"),
    P("StopOnMaxBasketSize", T::Bool, "false"),
    P("OptionEquityRatio", T::Int, "1", -kInt, kInt),
    P("MiddleSpreadMode", T::Bool, "false"),
};

constexpr ParamDecl kReHedger[] = {
    P("BasketSize", T::Int, "1", -kInt, kInt),
    P("CurrentLevel", T::Double, "0.0", -kPx, kPx, kRep),
    P("BuyPriceCalc", T::Double, "0.0", -kPx, kPx, kRep),
    P("SellPriceCalc", T::Double, "0.0", -kPx, kPx, kRep),
    P("Indent", T::Int, "0", -kInt, kInt),
    P("MinLevel", T::Double, "0.0", -kPx, kPx),
    P("MaxLevel", T::Double, "0.0", -kPx, kPx),
    P("Sensibility", T::Int, "2", -kInt, kInt),
    P("TradedShares", T::Int, "0", -kInt, kInt, kRep),
    P("OrderBuyShares", T::Int, "0", -kInt, kInt, kRep),
    P("OrderSellShares", T::Int, "0", -kInt, kInt, kRep),
    P("OrderBuyPrice", T::Double, "0.0", -kPx, kPx, kRep),
    P("OrderSellPrice", T::Double, "0.0", -kPx, kPx, kRep),
    P("OrderRefPrice", T::Double, "0.0", -kPx, kPx, kRep),
    P("VolatilityType", T::Text, "Instrument"),
    P("StopBuyPrice", T::Double, "0.0", -kPx, kPx),
    P("StopSellPrice", T::Double, "0.0", -kPx, kPx),
    P("OptionEquityRatio", T::Int, "1", -kInt, kInt),
    P("MiddleSpreadMode", T::Bool, "false"),
};

// The strategies of several instruments and their legs.
constexpr ParamDecl kLegKind[] = {
    P("LotCount", T::Int, "1", 0, kInt),
    P("Sensibility", T::Int, "2", 0, kInt),
    P("TargetProfit", T::Double, "0.0", -kPx, kPx),
    P("BasketSize", T::Int, "1", 0, kInt),
    P("Indent", T::Int, "2", -kInt, kInt),
    P("InvisibleOrders", T::Bool, "false"),
    P("MinimalOrders", T::Bool, "false"),
    P("ExecTarget", T::Double, "0.0", -kPx, kPx, kRep),
    P("TheorTarget", T::Double, "0.0", -kPx, kPx, kRep),
    P("MarketTarget", T::Double, "0.0", -kPx, kPx, kRep),
    P("TotalExecTarget", T::Double, "0.0", -kPx, kPx, kRep),
    P("MinTarget", T::Double, "0.0", -kPx, kPx, kRep),
    P("ExecLot", T::Int, "0", 0, kInt, kRep),
};
constexpr ParamDecl kLeg[] = {
    P("Ticker", T::Instrument, ""),
    P("Shares", T::Int, "0", -kMaxShares, kMaxShares),
    P("EnableLimitEnter", T::Bool, "true"),
    P("MaxOrderDepth", T::Int, "0", 0, kInt),
    P("Coeff", T::Int, "1", -kInt, kInt),
    P("Status", T::Text, "", 0, 0, kRep),
    P("PossibleEnterPrice", T::Double, "0.0", -kPx, kPx, kRep),
    P("PossibleTarget", T::Double, "0.0", -kPx, kPx, kRep),
    P("MarketOrderIndent", T::Double, "0.0", -kPx, kPx, kRep),
    P("TPrice", T::Double, "0.0", -kPx, kPx, kRep),
};

// The synthetic option of the flexible-option kinds, around their Shares.
constexpr ParamDecl kFlexOption[] = {
    P("ExpDateFixed", T::DateTime, "0"),
    P("ExpDateCount", T::Int, "1", 0, kInt),
    P("ExpDateType", T::Select, "Days", 0, 0, kTraderSets, "Days|Hours|Fixed"),
    P("Strike", T::Double, "0.0", 0, kPx),
    P("StrikeIndent", T::Int, "0", -kInt, kInt),
    P("StrikeSens", T::Int, "0", 0, kInt),
    P("StrikeType", T::Select, "Fixed", 0, 0, kTraderSets, "Fixed|Last"),
    P("Rate", T::Double, "0.0", -100, 100),
    P("Volatility", T::Double, "0.0", 0, kVol, kVolatility),
    P("OptionType", T::Select, "Call", 0, 0, kTraderSets, "Call|Put"),
};
constexpr ParamDecl kFlexBuyShares[] = {P("Shares", T::Int, "1", -kMaxShares, kMaxShares, kNotZero)};
constexpr ParamDecl kFlexSellShares[] = {P("Shares", T::Int, "-1", -kMaxShares, kMaxShares, kNotZero)};
constexpr ParamDecl kFlexHedge[] = {
    P("BasketSize", T::Int, "1", 0, kInt),
    P("OrderIndent", T::Int, "0", -kInt, kInt),
    P("MinLevel", T::Double, "0.0", -kPx, kPx),
    P("MaxLevel", T::Double, "0.0", -kPx, kPx),
    P("CurOptPrice", T::Double, "0.0", -kPx, kPx, kModelRep),
    P("CurOptDelta", T::Double, "0.0", -kPx, kPx, kDeltaRep),
    P("CurrentDelta", T::Double, "0.0", -kPx, kPx, kDeltaRep),
    P("BuyPrice", T::Double, "0.0", 0, kPx, kRep),
    P("SellPrice", T::Double, "0.0", 0, kPx, kRep),
    P("StrikeValue", T::Double, "0.0", 0, kPx, kRep),
    P("ExpDateValue", T::DateTime, "0", 0, 0, kRep),
};
constexpr ParamDecl kFlexBuyRenewal[] = {P("OrderTimeout", T::Int, "5", 0, 60)};
constexpr ParamDecl kFlexSellRenewal[] = {P("Sensibility", T::Int, "1", 0, kInt)};
constexpr ParamDecl kFlexSpread[] = {P("MiddleSpreadMode", T::Bool, "false")};

constexpr ParamDecl kHunterIV[] = {
    P("Price", T::Double, "0.0", 0, kVol, kVolatility),
    P("Shares", T::Int, "0", -kMaxShares, kMaxShares, kNotZero),
    P("BasketSize", T::Int, "1", 0, kInt),
    P("SharesRest", T::Int, "0", -kInt, kInt, kRep),
    P("BidVol", T::Double, "0.0", 0, kPx, kVolRep),
    P("AskVol", T::Double, "0.0", 0, kPx, kVolRep),
    P("LastVol", T::Double, "0.0", 0, kPx, kVolRep),
    P("ExpectedOrderPrice", T::Double, "0.0", 0, kPx, kRep),
    P("VolatilityType", T::Select, "Instrument", 0, 0, kTraderSets, kVolatilityTypes),
    P("OrderIndent", T::Double, "0.0", -kPx, kPx),
    P("UseVolatility", T::Double, "0.0", 0, kPx, kVolRep),
    P("OrderTimer", T::Int, "0", 0, kInt),
    P("if_Price", T::Double, "0.0", 0, kPx, kModelRep),
    P("UseAsVolatilityLimit", T::Bool, "false"),
};

using Group = std::span<const ParamDecl>;
constexpr Group kLimitGroups[] = {kCommon, kOneInstrument, kLimit};
constexpr Group kVolatilityLimitGroups[] = {kCommon, kOneInstrument, kVolatilityLimit};
constexpr Group kSpeedTestGroups[] = {kCommon, kOneInstrument, kSpeedTest};
constexpr Group kMarketMakerGroups[] = {kCommon, kOneInstrument, kMarketMaker};
constexpr Group kHedgingGroups[] = {kCommon, kOneInstrument, kHedging};
constexpr Group kRangeHedgerGroups[] = {kCommon, kOneInstrument, kRangeHedger};
constexpr Group kReHedgerGroups[] = {kCommon, kOneInstrument, kReHedger};
constexpr Group kLegGroups[] = {kCommon, kLegKind};
constexpr Group kBuyFlexGroups[] = {kCommon,    kOneInstrument,  kFlexOption, kFlexBuyShares,
                                    kFlexHedge, kFlexBuyRenewal, kFlexSpread};
constexpr Group kSellFlexGroups[] = {kCommon,    kOneInstrument,   kFlexOption, kFlexSellShares,
                                     kFlexHedge, kFlexSellRenewal, kFlexSpread};
constexpr Group kHunterIVGroups[] = {kCommon, kOneInstrument, kHunterIV};

constexpr KindDecl kKinds[] = {
    {"LimitExecStrategy", "Limit", kLimitGroups, {}},
    {"VolatilityLimitExecStrategy", "VolLimit", kVolatilityLimitGroups, {}},
    {"SpeedTestExecStrategy", "SpeedTest", kSpeedTestGroups, {}},
    {"MarketMakerExecStrategy", "MarketMaker", kMarketMakerGroups, {}},
    {"HedgingExecStrategy", "Hedger", kHedgingGroups, {}},
    {"RangeHedgerExecStrategy", "RangeHedger", kRangeHedgerGroups, {}},
    {"ReHedgerExecStrategy", "ReHedger", kReHedgerGroups, {}},
    {"ArbitrageExecStrategy", "Arbitrage", kLegGroups, kLeg},
    {"ConnectedOrdersExecStrategy", "Connected", kLegGroups, kLeg},
    {"BuyFlexOptionExecStrategy", "BuyFlex", kBuyFlexGroups, {}},
    {"SellFlexOptionExecStrategy", "SellFlex", kSellFlexGroups, {}},
    {"HunterIVExecStrategy", "HunterIV", kHunterIVGroups, {}},
};

// 1000000 -> "1,000,000"; other numbers as the program writes them.
std::string Grouped(double value)
{
    if (value != std::floor(value) || std::abs(value) >= 1e15)
        return Core::FormatDouble(value);
    const auto whole = static_cast<long long>(std::abs(value));
    std::string digits = std::to_string(whole);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return value < 0 ? "-" + digits : digits;
}

// The step as the program writes a price: 10, 0.5, 0.01.
std::string StepText(double step)
{
    std::string text = Core::FormatDouble(step);
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0)
        text.resize(text.size() - 2);
    return text;
}

// Whether price is a point of the six-place grid prices travel on and a
// whole number of steps on it: 250.0000001 is no price on the step 0.01,
// although it rounds to one.
bool OnStep(double price, double step)
{
    const Core::Decimal6 ticks = Core::Decimal6::OnGrid(price);
    const Core::Decimal6 stepTicks = Core::Decimal6::OnGrid(step);
    return stepTicks.Count() <= 0 ||
        (ticks.Count() % stepTicks.Count() == 0 && std::abs(ticks.ToDouble() - price) <= 1e-9);
}

}  // namespace

const ParamDecl* KindDecl::Find(std::string_view name) const
{
    const ParamDecl* found = nullptr;
    ForEach([&](const ParamDecl& p) {
        if (!found && p.Name == name)
            found = &p;
    });
    if (found || Legs.empty())
        return found;
    const std::size_t bar = name.find('|');
    if (bar == std::string_view::npos || bar == 0)
        return nullptr;
    for (const ParamDecl& p : Legs)
        if (p.Name == name.substr(bar + 1))
            return &p;
    return nullptr;
}

std::span<const KindDecl> Kinds()
{
    return kKinds;
}

const KindDecl* FindKind(std::string_view serverClass)
{
    for (const KindDecl& k : kKinds)
        if (k.ServerClass == serverClass)
            return &k;
    return nullptr;
}

std::string_view Digits(const ParamDecl& p)
{
    if (p.Is(kPriceStep))
        return "step";
    if (p.Is(kVolatility) || p.Is(kModelPrice))
        return "%.2f";
    if (p.Is(kRatio))
        return "%.4f";
    return {};
}

std::string RuleText(const ParamDecl& p, double priceStep)
{
    if (p.Is(kPriceStep))
        return priceStep > 0 ? fmt::format("a price above 0 on the step {}", StepText(priceStep)) : "a price above 0";
    const char* kind = p.Type == ParamType::Int ? "a whole number" : "a number";
    std::string text = fmt::format("{} from {} to {}", kind, Grouped(p.Min), Grouped(p.Max));
    if (p.Is(kNotZero) && p.Min < 0)
        text += ", not 0";
    return text;
}

std::optional<std::string> Refusal(std::string_view strategy, const ParamDecl& p, double value, double priceStep)
{
    if (!p.IsNumber())
        return std::nullopt;
    bool fits = std::isfinite(value) && value >= p.Min && value <= p.Max;
    if (p.Type == ParamType::Int)
        fits = fits && value == std::floor(value);
    if (p.Is(kNotZero))
        fits = fits && value != 0;
    if (p.Is(kPriceStep) && priceStep > 0)
        fits = fits && OnStep(value, priceStep);
    if (fits)
        return std::nullopt;
    return fmt::format("{}: {} must be {}", strategy, p.Name, RuleText(p, priceStep));
}

std::optional<std::string> Refusal(std::string_view strategy, const ParamDecl& p, std::string_view text,
                                   double priceStep)
{
    if (!p.IsNumber())
        return std::nullopt;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, value);
    if (read.ec != std::errc() || read.ptr != end || text.empty())
        value = std::nan("");
    return Refusal(strategy, p, value, priceStep);
}

}  // namespace Remote::Strategies
