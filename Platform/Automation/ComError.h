#pragma once
// The error of a late-bound call on a control: a result code, the system text
// for that code and the control's own description.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace Platform::Automation {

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
