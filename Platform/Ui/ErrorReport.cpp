#include "Platform/Ui/ErrorReport.h"

#include <cstdio>
#include <exception>
#include <mutex>

namespace Platform::Ui {
namespace {

std::mutex& HookMutex()
{
    static std::mutex m;
    return m;
}

ErrorReporter& Hook()
{
    static ErrorReporter hook;
    return hook;
}

}  // namespace

ErrorReporter SetErrorReporter(ErrorReporter reporter)
{
    std::lock_guard lock(HookMutex());
    ErrorReporter old = std::move(Hook());
    Hook() = std::move(reporter);
    return old;
}

void ReportError(std::string_view source, std::string_view message) noexcept
{
    try {
        ErrorReporter hook;
        {
            std::lock_guard lock(HookMutex());
            hook = Hook();
        }
        ErrorReport report{std::string(source), std::string(message)};
        if (hook) {
            hook(report);
        } else {
            std::fprintf(stderr, "[%s] %s\n", report.source.c_str(), report.message.c_str());
        }
    } catch (...) {
        // A failing reporter has nowhere left to report to.
    }
}

std::string CurrentExceptionText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown (...) exception";
    }
}

void ReportCurrentException(std::string_view source) noexcept
{
    std::string text;
    try {
        text = CurrentExceptionText();
    } catch (...) {
        text = "Unknown (...) exception";
    }
    ReportError(source, text);
}

}  // namespace Platform::Ui
