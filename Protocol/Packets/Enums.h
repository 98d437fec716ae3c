#pragma once
// Enumerations of the protocol. Each travels as one signed 32-bit integer, so
// each has std::int32_t as its underlying type: any value a peer sends is a
// valid value of the type, also one without a name.
#include <cstdint>
#include <string>

namespace Remote {

// Result of a login, in the login call's result and in packet 1.
enum class LoginResultEnum : std::int32_t {
    Success = 0,
    UserNotFound = 1,
    WrongPassword = 2,
    UserDisabled = 3,
    UserAlreadyIn = 4,
    WrongClientVersion = 5,
    WrongServerVersion = 6,
};

// The enumerator's name ("UserNotFound", ...); nullptr for a value without one.
const char* LoginResultName(LoginResultEnum result) noexcept;

}  // namespace Remote

namespace Exchange {

struct InstrumentType {
    enum Enum : std::int32_t {
        Equity = 1,
        Index = 2,
        Futures = 3,
        Option = 4,
        OptionGroup = 5,  // options of one base, expiry and side; not an instrument itself
    };
};

struct OrderStatusType {
    enum Enum : std::int32_t {
        None = 0,
        Sending = 1,
        Received = 2,
        Pending = 3,
        Canceling = 4,
        Canceled = 5,
        PartFilled = 6,
        Filled = 7,
        Rejected = 8,
        CancelFailed = 9,
    };

    // The display name: "none", "sending", ... "cancel failed"; any other
    // value throws Core::QVExcept "OrderStatusType={} not implemented".
    static const char* GetName(std::int32_t status);
};

}  // namespace Exchange
