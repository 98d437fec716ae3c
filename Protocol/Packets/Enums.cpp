#include "Protocol/Packets/Enums.h"

#include "CoreObjLib/QVExcept.h"

namespace Remote {

const char* LoginResultName(LoginResultEnum result) noexcept
{
    switch (result) {
    case LoginResultEnum::Success: return "Success";
    case LoginResultEnum::UserNotFound: return "UserNotFound";
    case LoginResultEnum::WrongPassword: return "WrongPassword";
    case LoginResultEnum::UserDisabled: return "UserDisabled";
    case LoginResultEnum::UserAlreadyIn: return "UserAlreadyIn";
    case LoginResultEnum::WrongClientVersion: return "WrongClientVersion";
    case LoginResultEnum::WrongServerVersion: return "WrongServerVersion";
    }
    return nullptr;
}

}  // namespace Remote

namespace Exchange {

const char* OrderStatusType::GetName(std::int32_t status)
{
    switch (status) {
    case None: return "none";
    case Sending: return "sending";
    case Received: return "received";
    case Pending: return "pending";
    case Canceling: return "canceling";
    case Canceled: return "canceled";
    case PartFilled: return "part filled";
    case Filled: return "filled";
    case Rejected: return "rejected";
    case CancelFailed: return "cancel failed";
    default: break;
    }
    QV_THROW("OrderStatusType={} not implemented", status);
}

}  // namespace Exchange
