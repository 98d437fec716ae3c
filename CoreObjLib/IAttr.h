#pragma once
// The base of every attribute member of a business object: id, emptiness,
// modified and read-only flags, the change signal, the owner's hook and the
// way back to the owner. The signal itself lives in "CoreObjLib/AttrSignal.h";
// this header stays light because every business class includes it.
#include <atomic>
#include <cstdint>
#include <memory>

#include "CoreObjLib/Value.h"
#include "Platform/System/ThreadCheck.h"

namespace Core {

class IAttr;
class AttrSignal;
class AttrSlot;

// What a change handler receives. Lives only during the emission.
class IAttrChangedInfo {
public:
    enum Kind : int {
        ctPlain = 0,
        ctOne2OneAssocChanged = 1,
        ctOne2ManyAssocAdded = 2,
        ctOne2ManyAssocRemoved = 3,
        ctOne2ManyAssocCleared = 4,
        // Elements were added and removed in bulk: read the collection again.
        ctOne2ManyAssocReset = 5,
    };

    IAttrChangedInfo(IBizObj* owner, IAttr* attr) noexcept : owner(owner), attr(attr) {}
    IAttrChangedInfo(const IAttrChangedInfo&) = delete;
    IAttrChangedInfo& operator=(const IAttrChangedInfo&) = delete;
    virtual ~IAttrChangedInfo() = default;
    virtual int GetKind() const { return ctPlain; }

    IBizObj* owner;
    IAttr* attr;
};

// A one-to-one link changed; target is what the attribute holds afterwards.
class One2OneAssocChangedInfo : public IAttrChangedInfo {
public:
    One2OneAssocChangedInfo(IBizObj* owner, IAttr* attr, std::weak_ptr<IBizObj> target) noexcept
        : IAttrChangedInfo(owner, attr), target(std::move(target))
    {}
    int GetKind() const override { return ctOne2OneAssocChanged; }
    std::weak_ptr<IBizObj> target;
};

class AddObjectChangedInfo : public IAttrChangedInfo {
public:
    AddObjectChangedInfo(IBizObj* owner, IAttr* attr, std::weak_ptr<IBizObj> element) noexcept
        : IAttrChangedInfo(owner, attr), element(std::move(element))
    {}
    int GetKind() const override { return ctOne2ManyAssocAdded; }
    std::weak_ptr<IBizObj> element;
};

class DeleteObjectChangedInfo : public IAttrChangedInfo {
public:
    DeleteObjectChangedInfo(IBizObj* owner, IAttr* attr, const Uuid& oid) noexcept
        : IAttrChangedInfo(owner, attr), oid(oid)
    {}
    int GetKind() const override { return ctOne2ManyAssocRemoved; }
    Uuid oid;
};

class CollectionClearedChangedInfo : public IAttrChangedInfo {
public:
    using IAttrChangedInfo::IAttrChangedInfo;
    int GetKind() const override { return ctOne2ManyAssocCleared; }
};

class CollectionResetChangedInfo : public IAttrChangedInfo {
public:
    using IAttrChangedInfo::IAttrChangedInfo;
    int GetKind() const override { return ctOne2ManyAssocReset; }
};

// The one watcher an object may have of chosen attributes of its own (see
// IAttr::SetHooked and IBizObj::SetAttrHook): told of each of their changes
// before their subscribers are, without a signal or a slot per attribute, so
// that an object watching many of its attributes costs nothing per attribute
// to make or to end.
class IAttrHook {
public:
    virtual ~IAttrHook() = default;
    virtual void OnAttrChanged(const IAttrChangedInfo& info) = 0;
};

class IAttr : public IValue {
public:
    enum Flags : std::uint8_t {
        afModified = 0x01,
        afReadOnly = 0x02,
        afLoaded = 0x04,  // one-to-many only: elements loaded or the collection cleared
        afHooked = 0x08,  // changes go to the owner's attribute hook first
    };

    IAttr() noexcept = default;
    IAttr(const IAttr&) = delete;
    IAttr& operator=(const IAttr&) = delete;
    // Deletes the change signal, if any, without calling a handler.
    ~IAttr() override;

    virtual std::uint8_t GetID() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual void Clear() = 0;
    virtual bool IsModified() const { return (flags_ & afModified) != 0; }
    // Sets or clears the modified flag and, when the attribute has subscribers,
    // notifies them (kind 0) on every call.
    virtual void SetModified(bool modified);
    virtual bool IsReadOnly() const { return (flags_ & afReadOnly) != 0; }
    // Connects a handler; creates the signal on the first call. The only ways to
    // end a subscription are the slot's tracking and the attribute's end.
    virtual void Subscribe(const AttrSlot& slot);
    // Both throw "{} not implemented on attrType={}" unless the family has them.
    virtual bool IsEqual(const IValue& other) const;
    virtual bool IsLess(const IValue& other) const;
    virtual IBizObj* GetOwner() const = 0;

    // Marks the attribute read-only for the editing layers (forms, grids,
    // scripts); the setters ignore it. Notifies only on a change of the flag.
    void SetReadOnly(bool readOnly);
    // Clears the modified flag without notifying.
    void ResetModified() noexcept { flags_ &= static_cast<std::uint8_t>(~afModified); }

    // Whether a change signal exists (made by the first subscription).
    bool HasChangeSignal() const noexcept { return signal_.load(std::memory_order_acquire) != nullptr; }
    // Sends the attribute's changes to its owner's attribute hook, if the
    // owner has one when they happen. UI thread only.
    void SetHooked(bool hooked) noexcept { SetFlag(afHooked, hooked); }
    bool IsHooked() const noexcept { return HasFlag(afHooked); }
    // Whether a change reaches anyone: a subscriber or the owner's hook.
    bool IsWatched() const noexcept { return IsHooked() || HasChangeSignal(); }

protected:
    [[noreturn]] void ThrowNotImplemented(const char* operation) const;
    // Tells the owner's hook, for a hooked attribute, then emits to the
    // subscribers, if there are any. Every announced change of every attribute
    // family passes here: UI thread only (checked; the plain setters and the
    // collections' edits check even when nobody listens).
    void Notify(const IAttrChangedInfo& info) const
    {
        COLVANE_DCHECK_UI_THREAD();
        if (HasFlag(afHooked))
            NotifyHooked(info);
        else if (const AttrSignal* s = signal_.load(std::memory_order_acquire))
            Emit(*s, info);
    }
    void SetFlag(std::uint8_t flag, bool on) noexcept
    {
        flags_ = static_cast<std::uint8_t>(on ? (flags_ | flag) : (flags_ & ~flag));
    }
    bool HasFlag(std::uint8_t flag) const noexcept { return (flags_ & flag) != 0; }

private:
    static void Emit(const AttrSignal& signal, const IAttrChangedInfo& info);
    void NotifyHooked(const IAttrChangedInfo& info) const;

    std::atomic<AttrSignal*> signal_{nullptr};
    std::uint8_t flags_ = 0;
};

}  // namespace Core
