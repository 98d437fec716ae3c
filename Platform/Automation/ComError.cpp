#include "Platform/Automation/ComError.h"

#include <fmt/format.h>

namespace Platform::Automation {

ComError::ComError(std::int32_t result, std::string description)
    : std::runtime_error(SystemText(result)),
      result_(result),
      systemText_(SystemText(result)),
      description_(std::move(description))
{}

std::string ComError::SystemText(std::int32_t result)
{
    switch (static_cast<std::uint32_t>(result)) {
    case 0x00000000u: return "The operation completed successfully.";
    case 0x80004001u: return "Not implemented";
    case 0x80004002u: return "No such interface supported";
    case 0x80004003u: return "Invalid pointer";
    case 0x80004004u: return "Operation aborted";
    case 0x80004005u: return "Unspecified error";
    case 0x8000FFFFu: return "Catastrophic failure";
    case 0x80020003u: return "Member not found.";
    case 0x80020005u: return "Type mismatch.";
    case 0x80020006u: return "Unknown name.";
    case 0x80020007u: return "No named arguments.";
    case 0x80020009u: return "Exception occurred.";
    case 0x8002000Au: return "Out of present range.";
    case 0x8002000Bu: return "Invalid index.";
    case 0x8002000Eu: return "Invalid number of parameters.";
    case 0x8002000Fu: return "Parameter not optional.";
    case 0x80070005u: return "Access is denied.";
    case 0x8007000Eu: return "Not enough memory resources are available to complete this operation.";
    case 0x80070057u: return "The parameter is incorrect.";
    default: return fmt::format("Unknown error 0x{:08X}", static_cast<std::uint32_t>(result));
    }
}

}  // namespace Platform::Automation
