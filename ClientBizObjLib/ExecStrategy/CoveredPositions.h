#pragma once
// The positions a hedging strategy covers: the positions of the view's
// account on the base of the view's instrument, in the view's position group
// when it names one. The hedging kinds keep them in their `Positions` list
// for display, refreshed when they enter work, at each quote of the
// instrument and when the instrument, the account or the group changes.
// The positions are those the account's own money processor holds.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Core {
class IOne2ManyAssocAttr;
}

namespace Exchange {
class MoneyProcessor;
class Position;
}  // namespace Exchange

namespace ExecStrategy {

class OneInstrumentView;

class CoveredPositions {
public:
    using Held = std::span<const std::shared_ptr<Exchange::Position>>;

    // Finds the covered positions and brings `list` (a view's list of
    // positions) to them. The list is rebuilt, in one change, only when its
    // members differ from those found (in number, identity or order); an
    // unchanged set neither notifies nor allocates. Without an instrument or
    // an account the list stays as it is; an account the client does not
    // hold covers nothing. A failure is logged and leaves the list as it was.
    template <class List>
    void Refresh(OneInstrumentView& view, List& list)
    {
        Refresh(view, list, Held(list.begin(), list.end()));
    }
    // The same at a quote: nothing to do while no position has changed since
    // the last refresh (a quote alone changes no position).
    template <class List>
    void RefreshAtQuote(OneInstrumentView& view, List& list)
    {
        if (!Unchanged())
            Refresh(view, list);
    }

private:
    // `held` is what the list holds now, read without taking references.
    void Refresh(OneInstrumentView& view, Core::IOne2ManyAssocAttr& list, Held held);
    bool Unchanged() const;

    // The positions found by the last refresh; kept so that its room is
    // reused.
    std::vector<std::shared_ptr<Exchange::Position>> found_;
    // The money processor of the last refresh, its positions generation
    // then, and whether that refresh went through.
    std::weak_ptr<Exchange::MoneyProcessor> money_;
    std::uint64_t seen_ = 0;
    bool current_ = false;
};

}  // namespace ExecStrategy
