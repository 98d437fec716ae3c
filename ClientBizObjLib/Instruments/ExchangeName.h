#pragma once
// A trading board (shown as an exchange) and whether its instruments are
// shown; kept in the local database, one row per board name.
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {

class ExchangeName final : public Core::BizObjImpl<ExchangeName, Core::BizObj> {
public:
    Core::StringAttr<ExchangeName, 0> Name;
    Core::BoolAttr<ExchangeName, 1> Enabled{true};

    static void DeclareAttrs(Decl& d);

private:
    // A changed value is stored, then the catalogue saves the row and
    // switches the board.
    bool OnEnabled(bool& stored, const bool& value);
};

}  // namespace Exchange
