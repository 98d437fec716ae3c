#pragma once
// The result of the remote call Login.
#include <set>
#include <string>

#include "Protocol/Packets/Enums.h"
#include "Platform/Rpc/Archive.h"

namespace Remote {

struct LoginResult {
    // 0 success; 1 to 6 the refusals of Remote::LoginResultEnum; a value
    // above 6 is unknown to the client.
    LoginResultEnum Result = LoginResultEnum::Success;
    // A text for the user; the client looks at it only with result 5.
    std::string Message;
    // The names of the rights the user holds.
    std::set<std::string> Rights;

    // On the wire: Result, Rights, Message (not the order in memory).
    void serialize(SF::Archive& ar) { ar& Result& Rights& Message; }

    bool operator==(const LoginResult&) const = default;
};

}  // namespace Remote
