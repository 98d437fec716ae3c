#pragma once
// One trading server the user can log in to; stored in table "ServerInfo".
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Remote {

class ServerInfo final : public Core::BizObjImpl<ServerInfo, Core::BizObj> {
public:
    Core::StringAttr<ServerInfo, 0> Name;
    Core::StringAttr<ServerInfo, 1> IP;
    Core::LongAttr<ServerInfo, 2> Port{21000};
    Core::StringAttr<ServerInfo, 3> GMIP;
    Core::LongAttr<ServerInfo, 4> GMPort{21001};
    Core::BoolAttr<ServerInfo, 5> DoNotDelete;
    Core::StringAttr<ServerInfo, 6> HistoryIP;
    Core::LongAttr<ServerInfo, 7> HistoryPort{21002};

    static void DeclareAttrs(Decl& d);
};

using ServerInfoPtr = std::shared_ptr<ServerInfo>;

}  // namespace Remote
