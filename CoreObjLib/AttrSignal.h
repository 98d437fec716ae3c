#pragma once
// The change signal of attributes. Include this where code subscribes to
// attribute changes (grids, views, scripts, objects that watch others).
//
// Setting an attribute with subscribers allocates nothing: the signal keeps a
// plain list of slots, and a slot that tracks a guard's token is skipped once
// the token has ended (see ConnectionGuard), then dropped.
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/IAttr.h"
#include "Platform/Signals/TrackedSignal.h"

namespace Core {

// An attribute's signal, made by its first subscription. It owns itself until
// the attribute releases it, so that it keeps its first slot in its own memory
// (most attributes that are watched at all have one watcher): a watched
// attribute costs one allocation.
class AttrSignal : public sigslot::tracked_signal<const IAttrChangedInfo&> {
public:
    static AttrSignal* Make()
    {
        auto signal = std::make_shared<AttrSignal>();
        signal->set_owner(signal);
        signal->self_ = signal;
        return signal.get();
    }
    // Ends every slot, none called, and lets the signal go: at once, or when
    // the emission under way returns.
    static void Release(AttrSignal* signal) noexcept
    {
        if (!signal)
            return;
        signal->close();
        const std::shared_ptr<AttrSignal> last = std::move(signal->self_);
    }

private:
    std::shared_ptr<AttrSignal> self_;
};

// A handler of attribute changes: a callable taking the change info, which
// may track a guard's token.
class AttrSlot {
public:
    using Function = std::function<void(const IAttrChangedInfo&)>;

    template <class F, class = std::enable_if_t<!std::is_base_of_v<AttrSlot, std::decay_t<F>>>>
    AttrSlot(F&& f) : fn_(std::forward<F>(f))  // NOLINT: implicit by design
    {}

    // Stops the slot once the guard's token is gone (see ConnectionGuard).
    // A slot tracks one token; tracking another replaces it.
    AttrSlot& Track(const ConnectionGuard::Token& token)
    {
        token_ = token;
        tracked_ = true;
        return *this;
    }

    // Connects a copy of this slot to signal.
    void ConnectTo(AttrSignal& signal) const
    {
        if (tracked_)
            signal.connect(fn_, token_);
        else
            signal.connect(fn_);
    }

private:
    Function fn_;
    std::weak_ptr<void> token_;
    bool tracked_ = false;
};

// Subscribes a handler to one attribute for as long as the token lives.
template <class F>
void Subscribe(IAttr& attr, F&& handler, const ConnectionGuard::Token& token)
{
    AttrSlot slot(std::forward<F>(handler));
    attr.Subscribe(slot.Track(token));
}

}  // namespace Core
