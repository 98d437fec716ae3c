#pragma once
// One hook through which the platform layer reports failures that it catches
// at its entry points (posted work, timers, window handlers, engine callbacks,
// scripts). The application points it at its own logging; until then reports
// go to standard error. The platform never depends on the program's logging.
#include <functional>
#include <string>
#include <string_view>

namespace Platform::Ui {

struct ErrorReport {
    std::string source;  // the component that caught the failure, e.g. "Ui/Loop"
    std::string message;  // what() of the exception, or the script's error text
};

using ErrorReporter = std::function<void(const ErrorReport&)>;

// Replaces the hook (an empty function restores the standard-error default);
// returns the previous one. Thread-safe.
ErrorReporter SetErrorReporter(ErrorReporter reporter);

// Reports a failure through the hook. Never throws.
void ReportError(std::string_view source, std::string_view message) noexcept;

// Inside a catch block: reports the exception being handled
// (std::exception: its what(); anything else: "Unknown (...) exception").
void ReportCurrentException(std::string_view source) noexcept;

// Text of the exception being handled, as ReportCurrentException words it.
std::string CurrentExceptionText();

}  // namespace Platform::Ui
