#include "CoreObjLib/QVExcept.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "CoreObjLib/Logger.h"
#include "Platform/Automation/ComError.h"
#include "Platform/System/FatalLog.h"

namespace Core {

QVExcept QVExcept::Runtime(const char* file, int line, std::string_view format, fmt::format_args args)
{
    fmt::memory_buffer buf;
    fmt::format_to(std::back_inserter(buf), "({}:{}) ", file, line);
    fmt::vformat_to(std::back_inserter(buf), format, args);
    QVExcept e;
    e.message.assign(buf.data(), buf.size());
    return e;
}

void QVExcept::Log(const QVExcept& e)
{
    Logging::Error(e.message);
}

void LogComError(const char* file, int line, const Platform::Automation::ComError& e)
{
    Logging::Error(fmt::format("COM: ({}:{}) {}(descr={})", file, line, e.ErrorMessage(), e.Description()));
}

void LogStdException(const char* file, int line, const std::exception& e)
{
    Logging::Error(fmt::format("STD: ({}:{}) {}", file, line, e.what()));
}

void LogUnknownException(const char* file, int line)
{
    Logging::Error(fmt::format("({}:{}) Unknown (...) exception", file, line));
}

void LogCurrentException(const char* file, int line) noexcept
{
    try {
        try {
            throw;
        } catch (const QVExcept& e) {
            QVExcept::Log(e);
        } catch (const Platform::Automation::ComError& e) {
            LogComError(file, line, e);
        } catch (const std::exception& e) {
            LogStdException(file, line, e);
        } catch (...) {
            LogUnknownException(file, line);
        }
    } catch (...) {
        // The log itself failed: nothing left to tell it to.
    }
}

// ---------------------------------------------------------------------------

const char* StructuredExceptionName(std::uint32_t code)
{
    switch (code) {
    case 0xC0000005u: return "ACCESS_VIOLATION";
    case 0xC0000006u: return "IN_PAGE_ERROR";
    case 0xC0000008u: return "INVALID_HANDLE";
    case 0xC000001Du: return "ILLEGAL_INSTRUCTION";
    case 0xC000008Cu: return "ARRAY_BOUNDS_EXCEEDED";
    case 0xC000008Du: return "FLT_DENORMAL_OPERAND";
    case 0xC000008Eu: return "DIVIDE_BY_ZERO";
    case 0xC000008Fu: return "FLT_INEXACT_RESULT";
    case 0xC0000090u: return "FLT_INVALID_OPERATION";
    case 0xC0000091u: return "OVERFLOW";
    case 0xC0000092u: return "FLT_STACK_CHECK";
    case 0xC0000093u: return "FLT_UNDERFLOW";
    case 0xC0000094u: return "DIVIDE_BY_ZERO";
    case 0xC0000095u: return "OVERFLOW";
    case 0xC00000FDu: return "STACK_OVERFLOW";
    default: return "Unknown error";
    }
}

StructuredException::StructuredException(std::uint32_t code_, std::uintptr_t address_, bool continuable_)
    : continuable(continuable_), address(address_), code(code_)
{}

StructuredException::StructuredException(const StructuredException& other)
    : std::exception(other), continuable(other.continuable), address(other.address), code(other.code), text(other.text)
{}

StructuredException::~StructuredException()
{
    if (!continuable) {
        // A fault that cannot continue ends the process once it has been
        // reported; the log is flushed first so the line is not lost.
        Logging::Flush();
        ::_exit(static_cast<int>(code));
    }
}

namespace {

// "SEH:<name>(0x<code>) at 0x<address> (continuable|non-continuable)", built
// without allocating so that the fatal-signal handler can use it too.
void AppendStructuredText(Platform::System::FatalLine& line, std::uint32_t code, std::uintptr_t address,
                          bool continuable) noexcept
{
    line.Text("SEH:")
        .Text(StructuredExceptionName(code))
        .Text("(0x")
        .Hex(code, 8)
        .Text(") at 0x")
        .Hex(address, 8)
        .Text(continuable ? " (continuable)" : " (non-continuable)");
}

}  // namespace

const char* StructuredException::what() const noexcept
{
    Platform::System::FatalLine line;
    AppendStructuredText(line, code, address, continuable);
    try {
        text.assign(line.View());
    } catch (...) {
        return "SEH";
    }
    return text.c_str();
}

void TranslateStructuredException(std::uint32_t code, const FaultRecord* record)
{
    bool continuable = true;
    std::uintptr_t address = 0;
    if (record) {
        address = record->address;
        continuable = (record->flags & 1u) == 0;
    }
    throw StructuredException(code, address, continuable);
}

std::uint32_t CodeForSignal(int signo, int si_code)
{
    switch (signo) {
    case SIGSEGV: return 0xC0000005u;
    case SIGBUS: return 0xC0000006u;
    case SIGILL: return 0xC000001Du;
    case SIGFPE:
        switch (si_code) {
        case FPE_INTDIV: return 0xC0000094u;
        case FPE_INTOVF: return 0xC0000095u;
        case FPE_FLTDIV: return 0xC000008Eu;
        case FPE_FLTOVF: return 0xC0000091u;
        case FPE_FLTUND: return 0xC0000093u;
        case FPE_FLTRES: return 0xC000008Fu;
        case FPE_FLTINV: return 0xC0000090u;
        case FPE_FLTSUB: return 0xC000008Cu;
        default: return 0xC0000094u;
        }
    default: return 0;
    }
}

namespace {

StructuredTranslator g_translator = nullptr;

void OnFatalSignal(int signo, siginfo_t* info, void*)
{
    // A fault cannot be continued on Linux: it is reported with the line the
    // catch pattern writes for a non-continuable structured exception, and
    // the process ends with its code. Only async-signal-safe calls from here
    // on: the fault may have struck inside malloc or the logger, so neither
    // the formatter nor the logger may run; the line goes with write(2) to
    // standard error and to the log file.
    const std::uint32_t code = CodeForSignal(signo, info ? info->si_code : 0);
    // A signal sent by kill or raise (si_code <= 0) carries no fault address.
    const std::uintptr_t address = info && info->si_code > 0 ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
    Platform::System::FatalLine line;
    line.Text("STD: (").Text(__FILE__).Text(":").Decimal(__LINE__).Text(") ");
    AppendStructuredText(line, code, address, false);
    Platform::System::WriteFatalLine(line);
    ::_exit(static_cast<int>(code));
}

}  // namespace

StructuredTranslator InstallStructuredExceptionTranslator()
{
    // An alternate stack lets the handler run after a stack overflow.
    static thread_local std::unique_ptr<char[]> altStack;
    if (!altStack) {
        constexpr std::size_t size = 64 * 1024;
        altStack = std::make_unique<char[]>(size);
        stack_t ss{};
        ss.ss_sp = altStack.get();
        ss.ss_size = size;
        ::sigaltstack(&ss, nullptr);
    }
    struct sigaction sa {};
    sa.sa_sigaction = &OnFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGSEGV, SIGFPE, SIGILL, SIGBUS})
        ::sigaction(s, &sa, nullptr);
    StructuredTranslator previous = g_translator;
    g_translator = &TranslateStructuredException;
    return previous;
}

}  // namespace Core
