#include "ClientBizObjLib/Desks/SeriesDate.h"

namespace Desks {

SeriesDate::~SeriesDate() = default;

void SeriesDate::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, Value, Core::Meta::NotStored);
}

}  // namespace Desks
