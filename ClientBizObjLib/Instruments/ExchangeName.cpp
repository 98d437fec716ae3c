#include "ClientBizObjLib/Instruments/ExchangeName.h"

#include "ClientBizObjLib/Instruments/InstrumentProvider.h"

namespace Exchange {

void ExchangeName::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, Name);
    COLVANE_ATTR(d, Enabled).SetSetterHook(&ExchangeName::OnEnabled);
}

bool ExchangeName::OnEnabled(bool& stored, const bool& value)
{
    stored = value;
    // Marked before the catalogue saves the row: an update writes the
    // modified columns only.
    Enabled.SetModified(true);
    InstrumentProvider::GetInstance()->UpdateExchangeEnabled(
        std::static_pointer_cast<ExchangeName>(shared_from_this()));
    return true;
}

}  // namespace Exchange
