#include <utility>

#include "Platform/Ui/UiPoster.h"

namespace Platform::Ui {

struct DeferredRecalc::State {
    std::function<void()> recalc;
    UiPoster poster;  // empty: the calling thread's loop at each mark
    bool fixedPoster = false;
    bool pending = false;  // a run is posted (or due at once, without a loop)
    bool running = false;
};

DeferredRecalc::DeferredRecalc(std::function<void()> recalc) : state_(std::make_shared<State>())
{
    state_->recalc = std::move(recalc);
}

DeferredRecalc::DeferredRecalc(UiPoster poster, std::function<void()> recalc) : DeferredRecalc(std::move(recalc))
{
    state_->poster = std::move(poster);
    state_->fixedPoster = true;
}

DeferredRecalc::~DeferredRecalc() = default;

void DeferredRecalc::Mark()
{
    State& state = *state_;
    if (state.pending)
        return;
    const UiPoster poster = state.fixedPoster ? state.poster : UiPoster::ForThisThread();
    if (!poster && !state.fixedPoster) {
        // No loop on this thread: now, and once more for each mark made
        // while it runs.
        state.pending = true;
        if (!state.running)
            Flush();
        return;
    }
    state.pending = true;
    std::weak_ptr<State> weak = state_;
    const bool posted = poster.Post([weak] {
        if (std::shared_ptr<State> alive = weak.lock(); alive && alive->pending) {
            alive->pending = false;
            alive->running = true;
            struct Done {
                State& s;
                ~Done() { s.running = false; }
            } done{*alive};
            alive->recalc();
        }
    });
    if (!posted)
        state.pending = false;  // the loop is gone: nothing runs any more
}

bool DeferredRecalc::IsPending() const
{
    return state_->pending;
}

void DeferredRecalc::Flush()
{
    // Kept alive while it runs: the recalculation may drop its owner.
    std::shared_ptr<State> state = state_;
    while (state->pending && !state->running) {
        state->pending = false;
        state->running = true;
        struct Done {
            State& s;
            ~Done() { s.running = false; }
        } done{*state};
        state->recalc();
    }
}

void DeferredRecalc::Cancel()
{
    state_->pending = false;
}

}  // namespace Platform::Ui
