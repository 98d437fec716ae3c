#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Signals/TrackedSignal.h"

namespace {

TEST(TrackedSignal, SlotsEndWithTheirTokenAlsoDuringAnEmission)
{
    sigslot::tracked_signal<int> sig;
    std::vector<std::string> calls;
    auto first = std::make_shared<int>();
    auto second = std::make_shared<int>();
    sig.connect(
        [&](int n) {
            calls.push_back("first" + std::to_string(n));
            second.reset();  // ends the next slot within this emission
        },
        first);
    sig.connect([&](int n) { calls.push_back("second" + std::to_string(n)); }, second);
    sig.connect([&](int n) { calls.push_back("plain" + std::to_string(n)); });
    EXPECT_EQ(sig.slot_count(), 3u);
    sig(1);
    first.reset();
    sig(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first1", "plain1", "plain2"}));
    EXPECT_EQ(sig.slot_count(), 1u);
}

TEST(TrackedSignal, SlotConnectedDuringAnEmissionIsFirstCalledByTheNext)
{
    sigslot::tracked_signal<int> sig;
    std::vector<int> late;
    int connects = 0;
    sig.connect([&](int) {
        if (connects++ == 0)
            sig.connect([&](int n) { late.push_back(n); });
    });
    sig(1);
    sig(2);
    EXPECT_EQ(late, std::vector<int>{2});
    EXPECT_EQ(sig.slot_count(), 2u);
}

TEST(TrackedSignal, BlockedSignalCallsNothing)
{
    sigslot::tracked_signal<int> sig;
    int calls = 0;
    sig.connect([&](int) { ++calls; });
    sig.block();
    EXPECT_TRUE(sig.blocked());
    sig(1);
    sig.unblock();
    sig(2);
    EXPECT_EQ(calls, 1);
}

TEST(TrackedSignal, EndedSlotsAreDroppedWithWhatTheyHold)
{
    sigslot::tracked_signal<int> sig;
    auto held = std::make_shared<int>(5);
    std::weak_ptr<int> watch = held;
    auto token = std::make_shared<int>();
    sig.connect([held](int) {}, token);
    held.reset();
    token.reset();
    sig(1);  // finds the ended slot and drops it
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(sig.slot_count(), 0u);
}

TEST(TrackedSignal, ConnectingFromAnotherThreadWhileEmittingIsSafe)
{
    sigslot::tracked_signal<int> sig;
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    auto token = std::make_shared<int>();
    std::thread emitter([&] {
        while (!stop.load())
            sig(1);
    });
    for (int i = 0; i < 200; ++i)
        sig.connect([&](int n) { calls += n; }, token);
    while (calls.load() == 0)
        std::this_thread::yield();
    token.reset();
    stop = true;
    emitter.join();
    sig(1);
    EXPECT_EQ(sig.slot_count(), 0u);
}

// A signal one shared pointer owns, as an attribute's: its first slot lives
// in the signal's own memory.
class OwnedSignal : public sigslot::tracked_signal<int> {
public:
    static std::shared_ptr<OwnedSignal> Make()
    {
        auto signal = std::make_shared<OwnedSignal>();
        signal->set_owner(signal);
        return signal;
    }
    // Ends the slots: a first slot kept in the signal holds its owner.
    void Close() { close(); }
};

TEST(TrackedSignal, AnOwnedSignalsFirstSlotChangesSafelyWhileAnotherThreadEmits)
{
    // Each round's signal keeps its first slot in its own memory while another
    // thread emits it; the slot then moves out into a list with a second one,
    // and both end, as the emissions read it in place or have just done so.
    auto held = std::make_shared<int>();
    for (int round = 0; round < 200; ++round) {
        const auto sig = OwnedSignal::Make();
        std::atomic<int> calls{0};
        auto token = std::make_shared<int>();
        sig->connect([&, held](int n) { calls += n; }, token);
        std::thread emitter([&] {
            for (int i = 0; i < 20; ++i)
                (*sig)(1);
        });
        sig->connect([&, held](int n) { calls += n; }, token);
        token.reset();
        sig->connect([&, held](int n) { calls += n; });
        emitter.join();
        (*sig)(1);
        EXPECT_EQ(sig->slot_count(), 1u);
        sig->Close();
    }
    EXPECT_EQ(held.use_count(), 1);
}

TEST(TrackedSignal, SlotThatDestroysTheSignalEndsTheEmissionSafely)
{
    // An attribute's handler may destroy the attribute's object; the handlers
    // after it must not be called with a change of a destroyed attribute, and
    // the emission must not touch the destroyed signal (an ended slot before
    // the destroying one makes the emission tidy up the list afterwards).
    auto sig = std::make_unique<sigslot::tracked_signal<int>>();
    auto ended = std::make_shared<int>();
    std::vector<std::string> calls;
    sig->connect([&](int) { calls.push_back("ended"); }, ended);
    sig->connect([&](int) {
        calls.push_back("destroyer");
        sig.reset();
    });
    sig->connect([&](int) { calls.push_back("after"); });
    ended.reset();
    (*sig)(1);
    EXPECT_EQ(sig, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"destroyer"}));
}

TEST(TrackedSignal, ConnectingAndEndingWithoutEmissionsKeepsTheListSmall)
{
    sigslot::tracked_signal<int> sig;
    sig.connect([](int) {});
    auto held = std::make_shared<int>();
    for (int i = 0; i < 10000; ++i) {
        auto token = std::make_shared<int>();
        sig.connect([held](int) {}, token);
    }
    // Every tracked slot has ended; what they hold goes with them within a
    // few connects, not after the list has grown with every one of them.
    EXPECT_EQ(sig.slot_count(), 1u);
    EXPECT_LT(held.use_count(), 16);
}

TEST(TrackedSignal, SlotThatThrowsLeavesTheSignalUsable)
{
    sigslot::tracked_signal<int> sig;
    std::vector<int> calls;
    auto ended = std::make_shared<int>();
    sig.connect([](int) {}, ended);
    sig.connect([](int n) {
        if (n == 1)
            throw std::runtime_error("slot failed");
    });
    sig.connect([&](int n) { calls.push_back(n); });
    ended.reset();
    EXPECT_THROW(sig(1), std::runtime_error);
    sig(2);
    EXPECT_EQ(calls, (std::vector<int>{2}));
    EXPECT_EQ(sig.slot_count(), 2u);
}

}  // namespace
