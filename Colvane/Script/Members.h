#pragma once
// How the native members of the script classes report failures.
//
// Raising (most members): the failure is logged with the member's source and
// line and raised in the script as an error with the exception's text; the
// member returns nothing to the script.
// Quiet: the same log line, no script error, the member returns its default.
// A failed lookup of a script object's native data (LookupFailure) is raised
// in the script by both ways.
//
// Log lines carry script texts and values only shortened (ShortenForLog).
#include <cstddef>
#include <string>
#include <string_view>

#include "CoreObjLib/QVExcept.h"
#include "Platform/Html/Script/Machine.h"
#include "Platform/Html/Value.h"

namespace Script {

// At most this many bytes of a script text or value reach the log.
inline constexpr std::size_t kMaxLogText = 240;

// The text cut to at most max bytes on a character boundary, with "..." when cut.
std::string ShortenForLog(std::string_view text, std::size_t max = kMaxLogText);

// A script object without the native data a member needs ("Attr not set!",
// "Object must be provided!"): always raised in the script.
class LookupFailure : public Core::QVExcept {
public:
    LookupFailure(const char* file, int line, const char* text) : Core::QVExcept(file, line, "{}", text), text(text) {}
    // What the script sees: the text alone.
    std::string text;
};

// Logs the exception in flight (call from a catch block) the way the four
// reporters do, with the texts shortened; returns the text the script sees.
std::string LogCurrentException(const char* source, int line);

// A new script object of the named class holding native as its instance
// data; the class's finalizer owns native from then on. Throws
// "Class {} not defined" (with the caller's source and line) when the class
// is not defined.
Platform::Html::Value WrapNative(Platform::Html::Script::Machine& machine, std::string_view className, void* native,
                                 const char* source, int line);

// The native instance data of a script object of the named class; null when
// the class is not defined or the object is not one of it.
template <class T>
T* UnwrapNative(Platform::Html::Script::Machine& machine, const Platform::Html::Value& object,
                std::string_view className)
{
    const auto cls = machine.FindClass(className);
    return cls ? static_cast<T*>(machine.GetInstanceData(object, *cls)) : nullptr;
}

template <typename Body>
Platform::Html::Value Raising(const char* source, int line, Body&& body)
{
    using Platform::Html::Script::ArgumentError;
    using Platform::Html::Script::ScriptError;
    std::string text;
    try {
        return body();
    } catch (const ArgumentError&) {
        LogCurrentException(source, line);
        throw;
    } catch (const ScriptError&) {
        throw;  // raised on purpose, already said what it had to say
    } catch (...) {
        text = LogCurrentException(source, line);
    }
    throw ScriptError(text);
}

template <typename Body>
Platform::Html::Value Quiet(const char* source, int line, Platform::Html::Value fallback, Body&& body)
{
    using Platform::Html::Script::ScriptError;
    std::string text;
    try {
        return body();
    } catch (const LookupFailure&) {
        text = LogCurrentException(source, line);
    } catch (...) {
        // Argument errors included: a quiet member raises nothing of its own.
        LogCurrentException(source, line);
        return fallback;
    }
    throw ScriptError(text);
}

// Runs a notification or callback body that must never let a failure out:
// logs it and goes on.
template <typename Body>
void LogOnly(const char* source, int line, Body&& body) noexcept
{
    try {
        body();
    } catch (...) {
        LogCurrentException(source, line);
    }
}

}  // namespace Script
