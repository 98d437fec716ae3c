#include "CoreObjLib/One2ManyAssocMapAttr.h"

#include "CoreObjLib/QVExcept.h"

namespace Core::detail {

void ThrowWrongMapIndex()
{
    QV_THROW("Wrong index");
}

void ThrowNoElementKey(const IOne2ManyAssocAttr& attr)
{
    QV_THROW("Element key of collection {}.{} is not declared", attr.GetOwner()->GetClassName(),
             attr.GetAssocInfo().GetName());
}

}  // namespace Core::detail
