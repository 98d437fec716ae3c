#pragma once
// One execution strategy as it travels between the client and the server:
// the server's strategy class, the strategy's identifier (also the OID of the
// client's view) and its parameters as name/text pairs. Sent to place a
// strategy; received in the strategy list of an account.
#include <string>
#include <unordered_map>

#include "Protocol/Packets/WireForms.h"
#include "CoreObjLib/Uuid.h"

namespace SF {
class Archive;
}

namespace Remote {

struct StrategyData {
    std::string SrvClassName;
    Core::Uuid StrategyOID;
    // Parameter name to value text; the order carries no meaning.
    std::unordered_map<std::string, std::string> Params;

    // SrvClassName as text, StrategyOID as 12 bytes, Params as a count and the
    // key/value pairs. Reading clears Params first.
    void serialize(SF::Archive& ar);
    bool operator==(const StrategyData&) const = default;
};

}  // namespace Remote
