#include "SimServer/Strategies/Schema.h"

#include <charconv>
#include <cmath>

#include "CoreObjLib/TextUtils.h"
#include "SimServer/Strategies/Engine.h"

namespace SimServer::Strategies {

namespace {

// 100-ns ticks from 1601-01-01 to the end of 9999-12-31.
constexpr std::int64_t kLastTick = 2650467743999999990;

template <class T>
bool Whole(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return r.ec == std::errc() && r.ptr == end && !text.empty();
}

}  // namespace

ParamRule Param(std::string name, ParamType type, std::string def, double min, double max)
{
    ParamRule p;
    p.Name = std::move(name);
    p.Type = type;
    p.Default = std::move(def);
    p.Min = min;
    p.Max = max;
    return p;
}

ParamRule Reported(std::string name, ParamType type, std::string def, double min, double max)
{
    ParamRule p = Param(std::move(name), type, std::move(def), min, max);
    p.Reported = true;
    return p;
}

// The parameters every strategy has, then those of one instrument.
std::vector<ParamRule> CommonParams()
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

bool SplitLegName(const std::string& full, std::string& leg, std::string& name)
{
    const std::size_t bar = full.find('|');
    if (bar == std::string::npos)
        return false;
    leg = full.substr(0, bar);
    name = full.substr(bar + 1);
    return true;
}

const ParamRule* ClassSchema::Find(const std::string& name) const
{
    for (const ParamRule& p : Params) {
        if (p.Name == name)
            return &p;
    }
    std::string leg, own;
    if (LegParams.empty() || !SplitLegName(name, leg, own) || leg.empty())
        return nullptr;
    for (const ParamRule& p : LegParams) {
        if (p.Name == own)
            return &p;
    }
    return nullptr;
}

const ClassSchema* FindSchema(const std::string& className)
{
    const EngineKind* kind = FindKind(className);
    return kind ? &kind->Schema : nullptr;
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
