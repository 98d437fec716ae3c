#include "CoreObjLib/IAttr.h"

#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/QVExcept.h"

namespace Core {

IAttr::~IAttr()
{
    // Releasing the signal disconnects every handler; none is called.
    AttrSignal::Release(signal_.load(std::memory_order_acquire));
}

void IAttr::SetModified(bool modified)
{
    SetFlag(afModified, modified);
    if (IsWatched())
        Notify(IAttrChangedInfo(GetOwner(), this));
}

void IAttr::SetReadOnly(bool readOnly)
{
    if (IsReadOnly() == readOnly)
        return;
    SetFlag(afReadOnly, readOnly);
    if (IsWatched())
        Notify(IAttrChangedInfo(GetOwner(), this));
}

void IAttr::Subscribe(const AttrSlot& slot)
{
    AttrSignal* s = signal_.load(std::memory_order_acquire);
    if (!s) {
        // Two first subscriptions may race: the loser releases its own signal.
        AttrSignal* fresh = AttrSignal::Make();
        if (signal_.compare_exchange_strong(s, fresh, std::memory_order_acq_rel))
            s = fresh;
        else
            AttrSignal::Release(fresh);
    }
    slot.ConnectTo(*s);
}

void IAttr::Emit(const AttrSignal& signal, const IAttrChangedInfo& info)
{
    signal(info);
}

void IAttr::NotifyHooked(const IAttrChangedInfo& info) const
{
    IBizObj* owner = GetOwner();
    // The hook may let go of the owner's last holder: the owner, and this
    // attribute with it, stays until the subscribers have been told as well.
    const std::shared_ptr<IBizObj> keep = owner->weak_from_this().lock();
    if (IAttrHook* hook = owner->GetAttrHook())
        hook->OnAttrChanged(info);
    if (const AttrSignal* s = signal_.load(std::memory_order_acquire))
        Emit(*s, info);
}

bool IAttr::IsEqual(const IValue&) const
{
    ThrowNotImplemented("IsEqual");
}

bool IAttr::IsLess(const IValue&) const
{
    ThrowNotImplemented("IsLess");
}

void IAttr::ThrowNotImplemented(const char* operation) const
{
    QV_THROW("{} not implemented on attrType={}", operation, GetTypeName());
}

}  // namespace Core
