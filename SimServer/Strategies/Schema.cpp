#include "SimServer/Strategies/Schema.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/compile.h>
#include <fmt/format.h>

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

namespace {

ParamRule RuleOf(const Remote::Strategies::ParamDecl& d)
{
    ParamRule p;
    p.Name = std::string(d.Name);
    p.Type = d.Type;
    p.Default = std::string(d.Default);
    p.Min = d.Min;
    p.Max = d.Max;
    p.WhileRunning = d.Is(Remote::Strategies::kWhileRunning);
    p.Reported = d.Is(Remote::Strategies::kReported);
    for (std::string_view rest = d.Choices; !rest.empty();) {
        const std::size_t bar = rest.find('|');
        p.Choices.emplace_back(rest.substr(0, bar));
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    p.Decl = &d;
    return p;
}

}  // namespace

ClassSchema SchemaOf(const Remote::Strategies::KindDecl& kind)
{
    ClassSchema s;
    s.Name = std::string(kind.ServerClass);
    kind.ForEach([&](const Remote::Strategies::ParamDecl& d) { s.Params.push_back(RuleOf(d)); });
    for (const Remote::Strategies::ParamDecl& d : kind.Legs)
        s.LegParams.push_back(RuleOf(d));
    return s;
}

std::optional<std::string> Refusal(const std::string& strategy, const ParamRule& rule, const std::string& text,
                                   double priceStep)
{
    // A text that is no finite number is Canonical's to refuse.
    double value = 0;
    if (!rule.Decl || !Whole(text, value) || !std::isfinite(value))
        return std::nullopt;
    return Remote::Strategies::Refusal(strategy, *rule.Decl, value, priceStep);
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
    // Core::FormatDouble's text, written on the stack with the format known
    // at compile time: the engines report numbers by the thousand a step.
    if (!std::isfinite(value))
        return Core::FormatDouble(value);
    char text[64];
    char* end = fmt::format_to(text, FMT_COMPILE("{}"), value);
    if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
        *end++ = '.';
        *end++ = '0';
    }
    return std::string(text, end);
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
    case ParamType::Select:
        if (std::find(rule.Choices.begin(), rule.Choices.end(), text) != rule.Choices.end())
            return text;
        return std::nullopt;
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
