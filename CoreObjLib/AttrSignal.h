#pragma once
// The change signal of attributes. Include this where code subscribes to
// attribute changes (grids, views, scripts, objects that watch others).
#include <memory>
#include <utility>

#include <boost/signals2/signal.hpp>

#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/IAttr.h"

namespace Core {

class AttrSignal : public boost::signals2::signal<void(const IAttrChangedInfo&)> {};

// A handler of attribute changes: a callable taking the change info, to which
// objects can be attached for tracking.
class AttrSlot : public AttrSignal::slot_type {
public:
    using Base = AttrSignal::slot_type;
    AttrSlot(const Base& slot) : Base(slot) {}  // NOLINT: implicit by design
    template <class F, class = std::enable_if_t<!std::is_base_of_v<Base, std::decay_t<F>>>>
    AttrSlot(const F& f) : Base(f)  // NOLINT: implicit by design
    {}
    // Stops the slot once the guard's token is gone (see ConnectionGuard).
    AttrSlot& Track(const ConnectionGuard::Token& token)
    {
        track_foreign(token);
        return *this;
    }
};

// Subscribes a handler to one attribute for as long as the token lives.
template <class F>
void Subscribe(IAttr& attr, F&& handler, const ConnectionGuard::Token& token)
{
    AttrSlot slot(std::forward<F>(handler));
    attr.Subscribe(slot.Track(token));
}

}  // namespace Core
