#include "Colvane/Script/Members.h"

#include <exception>

#include <fmt/format.h>

#include "CoreObjLib/Logger.h"
#include "Platform/Automation/ComError.h"

namespace Script {

std::string ShortenForLog(std::string_view text, std::size_t max)
{
    if (text.size() <= max)
        return std::string(text);
    std::size_t cut = max;
    // Back to the start of a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "...";
}

Platform::Html::Value WrapNative(Platform::Html::Script::Machine& machine, std::string_view className, void* native,
                                 const char* source, int line)
{
    const auto cls = machine.FindClass(className);
    if (!cls)
        throw Core::QVExcept(source, line, "Class {} not defined", className);
    return machine.CreateObject(*cls, native);
}

std::string LogCurrentException(const char* source, int line)
{
    using Platform::Html::Script::ScriptError;
    try {
        throw;
    } catch (const LookupFailure& e) {
        Core::Logging::Error(ShortenForLog(e.message));
        return e.text;
    } catch (const Core::QVExcept& e) {
        Core::Logging::Error(ShortenForLog(e.message));
        return e.message;
    } catch (const ScriptError& e) {
        Core::Logging::Error(ShortenForLog(e.what()));
        return e.what();
    } catch (const Platform::Automation::ComError& e) {
        Core::Logging::Error(
            fmt::format("COM: ({}:{}) {}(descr={})", source, line, e.ErrorMessage(), ShortenForLog(e.Description())));
        return e.ErrorMessage();
    } catch (const std::exception& e) {
        Core::Logging::Error(fmt::format("STD: ({}:{}) {}", source, line, ShortenForLog(e.what())));
        return e.what();
    } catch (...) {
        Core::Logging::Error(fmt::format("({}:{}) Unknown (...) exception", source, line));
        return "Unknown (...) exception";
    }
}

}  // namespace Script
