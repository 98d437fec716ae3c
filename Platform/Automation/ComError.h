#pragma once
// The error of a late-bound call on a control: a result code, the system text
// for that code and the control's own description.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace Platform::Automation {

// Result codes of late-bound calls; a code is a failure when it is negative.
namespace Result {
inline constexpr std::int32_t Ok = 0;
inline constexpr std::int32_t NotImplemented = static_cast<std::int32_t>(0x80004001u);
inline constexpr std::int32_t Pointer = static_cast<std::int32_t>(0x80004003u);
inline constexpr std::int32_t Fail = static_cast<std::int32_t>(0x80004005u);
inline constexpr std::int32_t MemberNotFound = static_cast<std::int32_t>(0x80020003u);
inline constexpr std::int32_t TypeMismatch = static_cast<std::int32_t>(0x80020005u);
inline constexpr std::int32_t UnknownName = static_cast<std::int32_t>(0x80020006u);
inline constexpr std::int32_t NoNamedArgs = static_cast<std::int32_t>(0x80020007u);
inline constexpr std::int32_t Exception = static_cast<std::int32_t>(0x80020009u);
inline constexpr std::int32_t Overflow = static_cast<std::int32_t>(0x8002000Au);
inline constexpr std::int32_t BadIndex = static_cast<std::int32_t>(0x8002000Bu);
inline constexpr std::int32_t BadParamCount = static_cast<std::int32_t>(0x8002000Eu);
inline constexpr std::int32_t ParamNotOptional = static_cast<std::int32_t>(0x8002000Fu);
inline constexpr std::int32_t OutOfMemory = static_cast<std::int32_t>(0x8007000Eu);
inline constexpr std::int32_t InvalidArg = static_cast<std::int32_t>(0x80070057u);
}  // namespace Result

inline constexpr bool Failed(std::int32_t result) noexcept
{
    return result < 0;
}

class ComError : public std::runtime_error {
public:
    ComError(std::int32_t result, std::string description = {});

    std::int32_t Result() const noexcept { return result_; }
    // The system text for the result code, like "Unspecified error".
    const std::string& ErrorMessage() const noexcept { return systemText_; }
    // The description supplied by the control, empty when it gave none.
    const std::string& Description() const noexcept { return description_; }

    static std::string SystemText(std::int32_t result);

private:
    std::int32_t result_;
    std::string systemText_;
    std::string description_;
};

}  // namespace Platform::Automation
