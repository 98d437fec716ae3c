#pragma once
// The program's own exception type and the uniform reporters that every
// entry from outside (events, script methods, thread bodies, packet
// handlers, start-up) uses in its catch clauses.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "Platform/Automation/ComError.h"

namespace Core {

class QVExcept : public std::exception {
public:
    // The message is "(<file>:<line>) " followed by the format text formatted
    // with the arguments; the text always goes through the formatter.
    template <typename... Args>
    QVExcept(const char* file, int line, fmt::format_string<Args...> format, Args&&... args)
    {
        fmt::memory_buffer buf;
        fmt::format_to(std::back_inserter(buf), "({}:{}) ", file, line);
        fmt::format_to(std::back_inserter(buf), format, std::forward<Args>(args)...);
        message.assign(buf.data(), buf.size());
    }

    // For format texts only known at run time (metadata, forms). A replacement
    // field without an argument raises the formatter's own error.
    static QVExcept Runtime(const char* file, int line, std::string_view format, fmt::format_args args);

    const char* what() const noexcept override { return message.c_str(); }

    // Writes the message at error level through the default logger.
    static void Log(const QVExcept& e);

    std::string message;

private:
    QVExcept() = default;
};

// The signal/fault exception, with the code table of the original platform.
class StructuredException : public std::exception {
public:
    StructuredException(std::uint32_t code, std::uintptr_t address, bool continuable);
    StructuredException(const StructuredException& other);
    ~StructuredException() override;
    const char* what() const noexcept override;

    bool continuable = true;
    std::uintptr_t address = 0;
    std::uint32_t code = 0;
    mutable std::string text;
};

// The name of a structured-exception code ("Unknown error" for others).
const char* StructuredExceptionName(std::uint32_t code);

// Fault record handed to the translator: address and the non-continuable flag.
struct FaultRecord {
    std::uintptr_t address = 0;
    std::uint32_t flags = 0;  // bit 0: non-continuable
};

// Builds the StructuredException for a code and an optional record and throws it.
[[noreturn]] void TranslateStructuredException(std::uint32_t code, const FaultRecord* record);

using StructuredTranslator = void (*)(std::uint32_t, const FaultRecord*);

// Installs the fatal-signal handler (SIGSEGV, SIGFPE, SIGILL, SIGBUS): it maps
// the signal to its code, writes the "STD: ... (non-continuable)" line
// without the formatter or the logger (to standard error and to the log file
// registered by Logging::RegisterFatalLogFile) and exits with that code.
// Returns the previously installed translator.
StructuredTranslator InstallStructuredExceptionTranslator();

// The structured-exception code that a fatal signal maps to (0 if none).
std::uint32_t CodeForSignal(int signo, int si_code);

void LogComError(const char* file, int line, const Platform::Automation::ComError& e);
void LogStdException(const char* file, int line, const std::exception& e);
void LogUnknownException(const char* file, int line);
// Inside a catch block: logs the exception being handled the way
// QV_CATCH_ALL_LOG does, with the given source place. Never throws.
void LogCurrentException(const char* file, int line) noexcept;

}  // namespace Core

// Raises the program's exception with this source file and line.
#define QV_THROW(...) throw ::Core::QVExcept(__FILE__, __LINE__, __VA_ARGS__)

// The catch pattern of every outside entry: the program's exception, the
// automation error, standard exceptions, anything else; logged, never rethrown.
// Usage:  try { ... } QV_CATCH_ALL { return neutral; }  -- the block after the
// macro runs after any of the reporters.
#define QV_CATCH_ALL_LOG                                                                                               \
    catch (...)                                                                                                        \
    {                                                                                                                  \
        ::Core::LogCurrentException(__FILE__, __LINE__);                                                               \
    }
