#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Signals/Signal.h"

namespace {

struct Listener {
    void OnValue(double v) { values.push_back(v); }
    std::vector<double> values;
};

TEST(Signal, CallsSlotsInConnectionOrderWithTheArguments)
{
    sigslot::signal<const std::string&, bool> sig;
    std::vector<std::string> calls;
    sig.connect([&](const std::string& s, bool b) { calls.push_back("a:" + s + (b ? "1" : "0")); });
    sig.connect([&](const std::string& s, bool) { calls.push_back("b:" + s); });
    sig("MOEX", true);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:MOEX1", "b:MOEX"}));
    EXPECT_EQ(sig.slot_count(), 2u);
}

TEST(Signal, ScopedConnectionDisconnectsWhenDestroyedOrReplaced)
{
    sigslot::signal<double> sig;
    Listener first, second;
    {
        sigslot::scoped_connection c = sig.connect(&Listener::OnValue, &first);
        sig(1.0);
        c = sig.connect(&Listener::OnValue, &second);  // replacing drops the first slot
        sig(2.0);
        EXPECT_EQ(sig.slot_count(), 1u);
    }
    sig(3.0);
    EXPECT_EQ(first.values, std::vector<double>{1.0});
    EXPECT_EQ(second.values, std::vector<double>{2.0});
    EXPECT_EQ(sig.slot_count(), 0u);
}

TEST(Signal, ScopedConnectionMovesAndReleases)
{
    sigslot::signal<double> sig;
    Listener l;
    sigslot::connection kept;
    {
        sigslot::scoped_connection a = sig.connect(&Listener::OnValue, &l);
        sigslot::scoped_connection b = std::move(a);
        EXPECT_FALSE(a.connected());
        EXPECT_TRUE(b.connected());
        b = static_cast<const sigslot::connection&>(b);  // the same slot again keeps it
        EXPECT_TRUE(b.connected());
        kept = b.release();
    }
    EXPECT_TRUE(kept.connected());
    sig(4.0);
    kept.disconnect();
    sig(5.0);
    EXPECT_EQ(l.values, std::vector<double>{4.0});
}

TEST(Signal, BlockedSignalAndBlockedConnectionAreSkipped)
{
    sigslot::signal<double> sig;
    Listener a, b;
    sigslot::connection ca = sig.connect(&Listener::OnValue, &a);
    sig.connect(&Listener::OnValue, &b);

    sig.block();
    EXPECT_TRUE(sig.blocked());
    sig(1.0);
    sig.unblock();
    ca.block();
    EXPECT_TRUE(ca.blocked());
    sig(2.0);
    ca.unblock();
    sig(3.0);
    EXPECT_EQ(a.values, std::vector<double>{3.0});
    EXPECT_EQ(b.values, (std::vector<double>{2.0, 3.0}));
}

TEST(Signal, TakingOverMovesEverySlotAndTheBlockedFlag)
{
    sigslot::signal<double> caller;
    Listener l;
    sigslot::connection c = caller.connect(&Listener::OnValue, &l);
    caller.block();

    sigslot::signal<double> pending(std::move(caller));
    EXPECT_EQ(caller.slot_count(), 0u);
    EXPECT_EQ(pending.slot_count(), 1u);
    EXPECT_TRUE(pending.blocked());
    pending.unblock();
    pending(7.0);
    caller(8.0);  // the source is empty but still usable
    EXPECT_EQ(l.values, std::vector<double>{7.0});

    c.disconnect();  // the caller's handle still controls the moved slot
    EXPECT_EQ(pending.slot_count(), 0u);

    sigslot::signal<double> other;
    other.connect(&Listener::OnValue, &l);
    pending = std::move(other);
    pending(9.0);
    EXPECT_EQ(l.values, (std::vector<double>{7.0, 9.0}));
}

TEST(Signal, SlotMayConnectAndDisconnectWhileEmitting)
{
    sigslot::signal<int> sig;
    std::vector<std::string> calls;
    sigslot::connection self;
    sigslot::connection victim;
    self = sig.connect([&](int n) {
        calls.push_back("self" + std::to_string(n));
        self.disconnect();  // ends its own subscription
        victim.disconnect();  // and one that would run later in this emission
        sig.connect([&](int m) { calls.push_back("late" + std::to_string(m)); });
    });
    victim = sig.connect([&](int n) { calls.push_back("victim" + std::to_string(n)); });
    sig(1);
    sig(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"self1", "late2"}));
}

TEST(Signal, TrackedSlotIsDroppedOnceItsObjectIsGone)
{
    sigslot::signal<double> sig;
    auto l = std::make_shared<Listener>();
    sig.connect(&Listener::OnValue, l);
    int lambdaCalls = 0;
    sig.connect_tracked([&](double) { ++lambdaCalls; }, std::weak_ptr<Listener>(l));
    sig(1.0);
    EXPECT_EQ(l->values, std::vector<double>{1.0});
    l.reset();
    sig(2.0);
    EXPECT_EQ(lambdaCalls, 1);
    EXPECT_EQ(sig.slot_count(), 0u);
}

TEST(Signal, ConnectingFromAnotherThreadWhileEmittingIsSafe)
{
    sigslot::signal<int> sig;
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    std::thread emitter([&] {
        while (!stop.load())
            sig(1);
    });
    std::vector<sigslot::scoped_connection> conns;
    for (int i = 0; i < 200; ++i)
        conns.emplace_back(sig.connect([&](int n) { calls += n; }));
    while (calls.load() == 0)
        std::this_thread::yield();
    conns.clear();
    stop = true;
    emitter.join();
    EXPECT_EQ(sig.slot_count(), 0u);
    EXPECT_GT(calls.load(), 0);
}

// What a slot holds goes when it is disconnected, not with the last handle
// or list that refers to it: an object holding the connection of a slot that
// holds the object is no cycle. A slot that disconnects itself while it runs
// keeps what it holds until it returns.
TEST(Signal, DisconnectReleasesWhatTheSlotHolds)
{
    sigslot::signal<int> sig;
    struct Holder {
        sigslot::connection conn;
    };
    auto holder = std::make_shared<Holder>();
    std::weak_ptr<Holder> watch = holder;
    holder->conn = sig.connect([holder](int) {});
    holder.reset();
    EXPECT_FALSE(watch.expired());
    watch.lock()->conn.disconnect();
    EXPECT_TRUE(watch.expired());

    auto own = std::make_shared<std::vector<int>>();
    std::weak_ptr<std::vector<int>> ownWatch = own;
    sigslot::connection self;
    bool heldDuringCall = false;
    self = sig.connect([own, &self, &heldDuringCall, ownWatch](int n) {
        self.disconnect();
        own->push_back(n);  // still ours while the call runs
        heldDuringCall = !ownWatch.expired();
    });
    own.reset();
    sig(1);
    EXPECT_TRUE(heldDuringCall);
    EXPECT_TRUE(ownWatch.expired());
    EXPECT_FALSE(self.connected());
}

// A slot that ends the signal: the slots after it are not called, and their
// handles read disconnected.
TEST(Signal, SlotMayEndTheSignalWhileItEmits)
{
    auto sig = std::make_unique<sigslot::signal<int>>();
    std::vector<std::string> calls;
    sig->connect([&](int) {
        calls.push_back("first");
        sig.reset();
    });
    sigslot::connection later = sig->connect([&](int) { calls.push_back("later"); });
    (*sig)(1);
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    EXPECT_FALSE(later.connected());
}

// A tracked object lives while its slot runs, even when the slot lets the
// last other owner go.
TEST(Signal, TrackedObjectLivesWhileItsSlotRuns)
{
    sigslot::signal<int> sig;
    auto l = std::make_shared<Listener>();
    std::weak_ptr<Listener> watch = l;
    bool alive = false;
    sig.connect_tracked(
        [&](int) {
            l.reset();
            alive = !watch.expired();
        },
        watch);
    sig(1);
    EXPECT_TRUE(alive);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(sig.slot_count(), 0u);
}

// Slots connected after others were disconnected keep the connection order
// of those still connected, whichever slot was first.
TEST(Signal, ConnectionOrderSurvivesDisconnects)
{
    struct Case {
        int connects;  // slots 0, 1, ... connected in turn
        std::vector<int> dropped;  // then disconnected
        std::string called;  // after one more slot, "n", is connected
    };
    const Case cases[] = {
        {1, {0}, "n"},
        {2, {0}, "1n"},
        {2, {0, 1}, "n"},
        {2, {1}, "0n"},
        {5, {1, 3}, "024n"},
        {5, {0, 1, 2}, "34n"},
        {9, {0, 2, 4, 6, 8}, "1357n"},
    };
    for (const Case& c : cases) {
        sigslot::signal<> sig;
        std::string called;
        std::vector<sigslot::connection> conns;
        for (int i = 0; i < c.connects; ++i)
            conns.push_back(sig.connect([&called, i] { called += std::to_string(i); }));
        for (int i : c.dropped)
            conns[static_cast<std::size_t>(i)].disconnect();
        sig.connect([&called] { called += "n"; });
        sig();
        EXPECT_EQ(called, c.called) << c.connects << " slots";
        EXPECT_EQ(sig.slot_count(), c.called.size());
    }
}

}  // namespace
