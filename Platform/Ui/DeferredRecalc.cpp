#include <utility>

#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/UiPoster.h"

namespace Platform::Ui {

struct DeferredRecalc::State {
    std::function<void()> recalc;
    UiPoster poster;  // empty: the calling thread's loop at each mark
    bool fixedPoster = false;
    bool pending = false;  // marked since the last run
    bool queued = false;  // a run is posted to a loop and has not run yet
    bool running = false;
};

// Runs the recalculation while it is marked, never nested in itself. A mark
// made while it runs is posted for the next turn, or run right after it when
// there is no loop to post to.
void DeferredRecalc::RunMarked(const std::shared_ptr<State>& state)
{
    while (state->pending && !state->running) {
        state->pending = false;
        state->running = true;
        {
            struct Done {
                State& s;
                ~Done() { s.running = false; }
            } done{*state};
            state->recalc();
        }
        if (!state->pending || state->queued || PostRun(state))
            break;
    }
}

// Posts one run to the loop. False when there is no loop to post to and the
// run is due at once; a refused post (the loop is shut down) drops the mark.
bool DeferredRecalc::PostRun(const std::shared_ptr<State>& state)
{
    const UiPoster poster = state->fixedPoster ? state->poster : UiPoster::ForThisThread();
    if (!poster && !state->fixedPoster) {
        // Running it here would run it on this thread: only the UI thread
        // may, when there is one.
        COLVANE_DCHECK_UI_THREAD();
        return false;
    }
    // Dropped unrun when the loop shuts down: the mark goes with it, so that
    // the helper does not wait for it for ever.
    struct Ticket {
        std::weak_ptr<State> state;
        bool ran = false;
        ~Ticket()
        {
            if (std::shared_ptr<State> alive = state.lock(); alive && !ran) {
                alive->queued = false;
                alive->pending = false;
            }
        }
    };
    auto ticket = std::make_shared<Ticket>();
    ticket->state = state;
    state->queued = true;
    const bool posted = poster.Post([ticket] {
        ticket->ran = true;
        std::shared_ptr<State> alive = ticket->state.lock();
        if (!alive)
            return;
        alive->queued = false;
        // Inside the run (a modal loop it opened): the run posts the next
        // one when it ends.
        RunMarked(alive);
    });
    if (!posted) {
        state->queued = false;
        state->pending = false;  // the loop is gone: nothing runs any more
    }
    return true;
}

DeferredRecalc::DeferredRecalc(std::function<void()> recalc) : state_(std::make_shared<State>())
{
    state_->recalc = std::move(recalc);
}

DeferredRecalc::DeferredRecalc(UiPoster poster, std::function<void()> recalc) : DeferredRecalc(std::move(recalc))
{
    state_->poster = std::move(poster);
    state_->fixedPoster = true;
}

DeferredRecalc::~DeferredRecalc()
{
    // Destroyed inside its own run: the run must not go round again.
    state_->pending = false;
}

void DeferredRecalc::Mark()
{
    // Kept alive while it runs: the recalculation may drop its owner.
    std::shared_ptr<State> state = state_;
    if (state->pending)
        return;
    state->pending = true;
    if (state->queued)
        return;
    if (!PostRun(state) && !state->running)
        RunMarked(state);
}

bool DeferredRecalc::IsPending() const
{
    return state_->pending;
}

void DeferredRecalc::Flush()
{
    std::shared_ptr<State> state = state_;
    RunMarked(state);
}

void DeferredRecalc::Cancel()
{
    state_->pending = false;
}

}  // namespace Platform::Ui
