#include "ClientBizObjLib/Instruments/InstrumentAttr.h"

#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "CoreObjLib/QVExcept.h"

namespace Exchange {

std::shared_ptr<Instrument> FindInstrument(const std::string& ticker)
{
    return InstrumentProvider::GetInstance()->GetInstrument(ticker, false);
}

namespace detail {

void ThrowEmptyInstrumentLink(const Core::IOne2OneAssocAttr& attr, const std::string& ticker)
{
    const Core::IBizObj* owner = attr.GetOwner();
    QV_THROW("Empty assoc called in attribute {}.{}:{} (ticker='{}')", owner->GetClassName(),
             attr.GetAssocInfo().GetName(), owner->GetOID().ToString(), ticker);
}

}  // namespace detail

}  // namespace Exchange
