#include "Protocol/Packets/StrategyData.h"

#include "Platform/Rpc/Archive.h"

namespace Remote {

void StrategyData::serialize(SF::Archive& ar)
{
    ar & SrvClassName & StrategyOID & Params;
}

}  // namespace Remote
