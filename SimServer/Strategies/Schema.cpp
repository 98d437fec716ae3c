#include "SimServer/Strategies/Schema.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "CoreObjLib/TextUtils.h"

namespace SimServer::Strategies {

namespace {

constexpr double kMaxInt32 = std::numeric_limits<std::int32_t>::max();
constexpr double kMaxPrice = 1e15;
// 100-ns ticks from 1601-01-01 to the end of 9999-12-31.
constexpr std::int64_t kLastTick = 2650467743999999990;

ParamRule Param(std::string name, ParamType type, std::string def, double min = 0, double max = 0)
{
    ParamRule p;
    p.Name = std::move(name);
    p.Type = type;
    p.Default = std::move(def);
    p.Min = min;
    p.Max = max;
    return p;
}

ParamRule Reported(std::string name, ParamType type, std::string def, double min = 0, double max = 0)
{
    ParamRule p = Param(std::move(name), type, std::move(def), min, max);
    p.Reported = true;
    return p;
}

// The parameters every strategy has, then those of one instrument.
std::vector<ParamRule> Common()
{
    ParamRule autoRestart = Param("AutoReStart", ParamType::Bool, "false");
    autoRestart.WhileRunning = true;
    return {
        Param("Comment", ParamType::Text, ""),
        autoRestart,
        Param("MaxOrdersCount", ParamType::Int, "0", 0, kMaxInt32),
        Param("EnablePriceCorridor", ParamType::Bool, "true"),
        Param("PosGroup", ParamType::Text, ""),
        Reported("StgName", ParamType::Text, ""),
        Reported("Description", ParamType::Text, ""),
        Reported("LastStartDate", ParamType::DateTime, "0"),
        Reported("CurrentStatusText", ParamType::Text, ""),
        Param("Ticker", ParamType::Instrument, ""),
        Reported("OpenShares", ParamType::Int, "0", -kMaxInt32, kMaxInt32),
        Reported("OpenPrice", ParamType::Double, "0.0", -kMaxPrice, kMaxPrice),
        Reported("OrderShares", ParamType::Int, "0", -kMaxInt32, kMaxInt32),
        Reported("OrderPrice", ParamType::Double, "0.0", -kMaxPrice, kMaxPrice),
    };
}

std::vector<ClassSchema> MakeSchemas()
{
    ClassSchema limit{"LimitExecStrategy", Common()};
    for (ParamRule p : {Param("Price", ParamType::Double, "0.0", 0, kMaxPrice),
                        Param("Shares", ParamType::Int, "1", -kMaxInt32, kMaxInt32),
                        Param("BasketSize", ParamType::Int, "1", 0, kMaxInt32),
                        Param("StopPrice", ParamType::Double, "0.0", 0, kMaxPrice),
                        Reported("SharesRest", ParamType::Int, "0", -kMaxInt32, kMaxInt32)})
        limit.Params.push_back(std::move(p));
    return {limit};
}

template <class T>
bool Whole(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return r.ec == std::errc() && r.ptr == end && !text.empty();
}

}  // namespace

const ParamRule* ClassSchema::Find(const std::string& name) const
{
    for (const ParamRule& p : Params) {
        if (p.Name == name)
            return &p;
    }
    return nullptr;
}

const ClassSchema* FindSchema(const std::string& className)
{
    static const std::vector<ClassSchema> schemas = MakeSchemas();
    for (const ClassSchema& s : schemas) {
        if (s.Name == className)
            return &s;
    }
    return nullptr;
}

std::string WriteDouble(double value)
{
    return Core::FormatDouble(value);
}

std::string WriteInt(std::int64_t value)
{
    return std::to_string(value);
}

std::optional<std::string> Canonical(const ParamRule& rule, const std::string& text)
{
    switch (rule.Type) {
    case ParamType::Bool:
        if (text == "true" || text == "false")
            return text;
        return std::nullopt;
    case ParamType::Int: {
        std::int64_t v = 0;
        if (!Whole(text, v) || static_cast<double>(v) < rule.Min || static_cast<double>(v) > rule.Max)
            return std::nullopt;
        return WriteInt(v);
    }
    case ParamType::Double: {
        double v = 0;
        if (!Whole(text, v) || !std::isfinite(v) || v < rule.Min || v > rule.Max)
            return std::nullopt;
        return WriteDouble(v);
    }
    case ParamType::DateTime: {
        std::int64_t v = 0;
        if (!Whole(text, v) || v < 0 || v > kLastTick || v % 10 != 0)
            return std::nullopt;
        return WriteInt(v);
    }
    case ParamType::Text:
    case ParamType::Instrument: return text;
    }
    return std::nullopt;
}

double ReadNumber(const std::string& text)
{
    double v = 0;
    return Whole(text, v) && std::isfinite(v) ? v : 0;
}

std::int64_t ReadInt(const std::string& text)
{
    std::int64_t v = 0;
    return Whole(text, v) ? v : 0;
}

}  // namespace SimServer::Strategies
