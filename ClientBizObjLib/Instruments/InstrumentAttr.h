#pragma once
// The link by which a business object names one instrument, keyed by its
// ticker and resolved through the instrument catalogue, never storage. The
// instrument is held weakly: the catalogue owns the instruments.
//
//   Exchange::InstrumentAttr<Position, Exchange::Instrument, 0> Ticker;
//   COLVANE_ATTR(d, Ticker).SetSetterHook(&Position::OnTicker);
//
// A ticker that the catalogue does not know (yet) is kept: the link reads
// empty until an instrument of that ticker exists and then resolves to it. A
// layout restored before login thus keeps its instruments, and saves them
// again unchanged. The owner's getter hook runs when the link resolves from
// its ticker, not on every read.
#include <functional>
#include <memory>
#include <string>

#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/One2OneAssocAttr.h"

namespace Exchange {

// The catalogue's instrument of the ticker, or empty.
std::shared_ptr<Instrument> FindInstrument(const std::string& ticker);

namespace detail {
// "Empty assoc called in attribute {}.{}:{} (ticker='{}')"
[[noreturn]] void ThrowEmptyInstrumentLink(const Core::IOne2OneAssocAttr& attr, const std::string& ticker);
}  // namespace detail

}  // namespace Exchange

namespace Core::Meta {

// The getter hook runs when the link has just resolved its ticker, not on
// every read.
template <class A>
class InstrumentAssocInfo final : public O2OAssocHooks<A, InstrumentAssocInfo<A>, Exchange::Instrument> {
    using Target = Exchange::Instrument;

public:
    static InstrumentAssocInfo& Instance()
    {
        static InstrumentAssocInfo info;
        return info;
    }
    IClassInfo& GetTargetClassInfo() const override { return ClassInfo<Target>::Instance(); }

private:
    InstrumentAssocInfo() { this->SetKeyAttrInfo(decltype(Target::Ticker)::InfoType::Instance()); }
};

}  // namespace Core::Meta

namespace Exchange {

template <class C, class T, int N>
class InstrumentAttr final : public Core::IOne2OneAssocAttr {
    static_assert(std::is_same_v<T, Instrument>, "an instrument link names an Exchange::Instrument");

public:
    using OwnerClass = C;
    static constexpr int kIndex = N;
    using TargetClass = T;
    using InfoType = Core::Meta::InstrumentAssocInfo<InstrumentAttr>;

    std::uint8_t GetID() const override { return InfoType::Instance().GetID(); }
    Core::IBizObj* GetOwner() const override { return InfoType::Instance().GetOwner(*this); }
    const Core::Meta::IO2OAssocInfo& GetAssocInfo() const override { return InfoType::Instance(); }

    // Empty only without an instrument and without a kept ticker: a ticker
    // waiting for its instrument is still this link's value (it is saved).
    bool IsEmpty() const override { return !Get() && !StoredKey(); }

    Core::IBizObjPtr GetObject() const override { return Get(); }
    // Anything but an instrument empties the link.
    void SetObject(const Core::IBizObjPtr& obj, bool silent = false) override
    {
        Link(std::dynamic_pointer_cast<Instrument>(obj), silent);
    }

    // The instrument: the one linked, else the catalogue's of the kept
    // ticker (the getter hook runs then), else empty (the ticker is kept).
    std::shared_ptr<Instrument> Get() const
    {
        if (std::shared_ptr<Instrument> linked = link_.lock())
            return linked;
        const Core::IValue* key = StoredKey();
        if (!key)
            return nullptr;
        std::shared_ptr<Instrument> found = FindInstrument(key->GetString());
        if (!found)
            return nullptr;
        InfoType::Instance().CallGetterHook(*this, found);
        link_ = found;
        return found;
    }
    // The instrument, or "Empty assoc called in attribute {}.{}:{} (ticker='{}')".
    std::shared_ptr<Instrument> GetRequired() const
    {
        const Core::IValue* key = StoredKey();
        const std::string ticker = key ? key->GetString() : std::string();
        if (std::shared_ptr<Instrument> found = Get())
            return found;
        detail::ThrowEmptyInstrumentLink(*this, ticker);
    }
    // Links the instrument; unless silent runs the setter hook, marks the
    // attribute and notifies, also when the same instrument is set again.
    void Set(const std::shared_ptr<Instrument>& instrument, bool silent = false) { Link(instrument, silent); }

private:
    void Link(std::shared_ptr<Instrument> instrument, bool silent)
    {
        link_ = instrument;
        ReplaceKey(nullptr);  // derived again from the instrument on demand
        if (silent)
            return;
        InfoType::Instance().CallSetterHook(*this, instrument);
        SetModified(true);
    }

    mutable std::weak_ptr<Instrument> link_;
};

}  // namespace Exchange
