// How objects end: what their release reaches through strong and weak links,
// and that destruction only releases.
#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CoreObjLib/AttrSignal.h"
#include "Platform/Signals/Signal.h"
#include "tests/CoreObjLib/Support/TestModel.h"

namespace {

using namespace Test;

class LifetimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitTestClasses();
        ASSERT_EQ(Holder::live + Item::live + Node::live, 0);
    }
    void TearDown() override { EXPECT_EQ(Holder::live + Item::live + Node::live, 0); }
};

TEST_F(LifetimeTest, ReleaseFreesExactlyWhatIsHeldStrongly)
{
    struct Case {
        const char* what;
        // Builds the objects; returns the references kept outside while the
        // rest is released.
        std::function<std::vector<std::shared_ptr<void>>()> build;
        int holdersLeft;
        int itemsLeft;
    };
    const Case cases[] = {
        {"a strong one-to-one frees its only-held target",
         [] {
             auto h = Holder::Create();
             h->Main.Set(Item::Create());
             return std::vector<std::shared_ptr<void>>{};
         },
         0, 0},
        {"a collection frees its only-held elements, keeps shared ones",
         [] {
             auto h = Holder::Create();
             auto shared = Item::Create();
             h->Items.AddObject(Item::Create());
             h->Items.AddObject(shared);
             return std::vector<std::shared_ptr<void>>{shared};
         },
         0, 1},
        {"a weak one-to-one keeps nothing alive",
         [] {
             auto h = Holder::Create();
             h->Peek.Set(Item::Create());
             return std::vector<std::shared_ptr<void>>{h};
         },
         1, 0},
        {"an element's weak link back does not keep its holder",
         [] {
             auto h = Holder::Create();
             auto item = Item::Create();
             h->Items.AddObject(item);
             item->Owner.Set(h);
             h->Main.Set(item);
             return std::vector<std::shared_ptr<void>>{item};
         },
         0, 1},
        {"a target held by a strong link survives the release of others",
         [] {
             auto h = Holder::Create();
             auto other = Holder::Create();
             auto item = Item::Create();
             h->Main.Set(item);
             other->Main.Set(item);
             return std::vector<std::shared_ptr<void>>{h};
         },
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::shared_ptr<void>> kept = c.build();
        EXPECT_EQ(Holder::live, c.holdersLeft);
        EXPECT_EQ(Item::live, c.itemsLeft);
        kept.clear();
        EXPECT_EQ(Holder::live + Item::live, 0);
    }
}

TEST_F(LifetimeTest, WeakLinksExpireWhenTheTargetGoes)
{
    auto holder = Holder::Create();
    auto item = Item::Create();
    std::weak_ptr<Item> observer = item;
    holder->Peek.Set(item);
    item->Owner.Set(holder);
    EXPECT_EQ(holder->Peek.Get(), item);

    item.reset();  // the last strong reference: destroyed at once
    EXPECT_EQ(Item::live, 0);
    EXPECT_TRUE(observer.expired());
    EXPECT_EQ(holder->Peek.Get(), nullptr);
    EXPECT_TRUE(holder->Peek.IsEmpty());
}

TEST_F(LifetimeTest, AnInstrumentAndItsParentLinkedBothWaysAreFreedTogether)
{
    auto parent = Node::Create();
    auto child = Node::Create();
    parent->Derived.AddObject(child);
    child->ParentInstrument.Set(parent);
    std::weak_ptr<Node> childObserver = child;
    child.reset();
    EXPECT_EQ(Node::live, 2);  // the parent holds its derived instrument
    EXPECT_EQ(childObserver.lock()->ParentInstrument.Get(), parent);
    parent.reset();
    EXPECT_EQ(Node::live, 0);
}

TEST_F(LifetimeTest, NoHandlerRunsDuringDestruction)
{
    int calls = 0;
    Core::ConnectionGuard guard;
    auto count = [&](const Core::IAttrChangedInfo&) { ++calls; };
    sigslot::signal<double> quotes;
    {
        auto holder = Holder::Create();
        auto item = Item::Create();
        holder->Main.Set(item);
        holder->Items.AddObject(item);
        for (Core::IAttr* attr :
             std::initializer_list<Core::IAttr*>{&holder->Main, &holder->Peek, &holder->Items, &holder->GetAttr("OID"),
                                                 &holder->GetAttr("ClassName"), &item->Owner, &item->Text})
            Core::Subscribe(*attr, count, guard.Get());
        item->Text.SetModified(true);
        EXPECT_EQ(calls, 1);

        auto sample = Sample::Create();
        Core::Subscribe(sample->Title, count, guard.Get());
        sample->quoteConnection = quotes.connect([&](double) { ++calls; });
        EXPECT_EQ(quotes.slot_count(), 1u);
        item.reset();
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(quotes.slot_count(), 0u);  // the object's scoped connection went with it
    quotes(1.0);
    EXPECT_EQ(calls, 1);
}

TEST_F(LifetimeTest, FirstSubscriptionsFromTwoThreadsBothLand)
{
    for (int round = 0; round < 50; ++round) {
        auto obj = Sample::Create();
        std::atomic<int> calls{0};
        Core::ConnectionGuard guard;
        Core::ConnectionGuard::Token token = guard.Get();
        std::latch start(2);
        auto subscribe = [&] {
            start.arrive_and_wait();
            Core::Subscribe(
                obj->Price, [&](const Core::IAttrChangedInfo&) { ++calls; }, token);
        };
        std::thread a(subscribe);
        std::thread b(subscribe);
        a.join();
        b.join();
        obj->Price = 1.0;
        ASSERT_EQ(calls.load(), 2);
    }
}

TEST_F(LifetimeTest, SubscribingWhileTheOwnerThreadChangesTheAttribute)
{
    auto obj = Sample::Create();
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    Core::ConnectionGuard guard;
    Core::ConnectionGuard::Token token = guard.Get();
    std::thread subscriber([&] {
        for (int i = 0; i < 100; ++i)
            Core::Subscribe(
                obj->Count, [&](const Core::IAttrChangedInfo&) { ++calls; }, token);
        stop = true;
    });
    int value = 0;
    while (!stop.load())
        obj->Count = ++value;
    subscriber.join();
    const int before = calls.load();
    obj->Count = ++value;
    EXPECT_EQ(calls.load() - before, 100);
}

// A watched attribute keeps its first handler in its signal's own memory; what
// a handler may do to that signal while it runs.
TEST_F(LifetimeTest, TheFirstHandlerMayEndItsObjectOrAddHandlersWhileItRuns)
{
    {
        // The only handler ends the attribute's object: the emission returns
        // without touching the freed attribute, and what the handler holds goes.
        auto obj = Sample::Create();
        auto held = std::make_shared<int>();
        std::weak_ptr<int> watch = held;
        Core::ConnectionGuard guard;
        int calls = 0;
        Core::Subscribe(
            obj->Count,
            [&, held](const Core::IAttrChangedInfo&) {
                ++calls;
                obj.reset();
            },
            guard.Get());
        held.reset();
        obj->Count = 1;
        EXPECT_EQ(obj, nullptr);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(watch.expired());
    }
    {
        // The only handler adds another: the next change calls both, in order;
        // once the first one's subscriber ends, what it holds goes.
        auto obj = Sample::Create();
        auto held = std::make_shared<int>();
        std::weak_ptr<int> watch = held;
        Core::ConnectionGuard first;
        Core::ConnectionGuard second;
        std::vector<std::string> calls;
        Core::Subscribe(
            obj->Count,
            [&, held](const Core::IAttrChangedInfo&) {
                calls.push_back("first");
                if (calls.size() == 1)
                    Core::Subscribe(
                        obj->Count, [&](const Core::IAttrChangedInfo&) { calls.push_back("second"); }, second.Get());
            },
            first.Get());
        held.reset();
        obj->Count = 1;
        obj->Count = 2;
        EXPECT_EQ(calls, (std::vector<std::string>{"first", "first", "second"}));
        first.Clear();
        obj->Count = 3;
        Core::Subscribe(
            obj->Count, [&](const Core::IAttrChangedInfo&) { calls.push_back("third"); }, second.Get());
        EXPECT_TRUE(watch.expired());
        obj->Count = 4;
        EXPECT_EQ(calls, (std::vector<std::string>{"first", "first", "second", "second", "second", "third"}));
    }
    {
        // The only handler's subscriber ends: the next change drops it with what
        // it holds, and a handler added afterwards is called.
        auto obj = Sample::Create();
        auto held = std::make_shared<int>();
        std::weak_ptr<int> watch = held;
        Core::ConnectionGuard guard;
        int calls = 0;
        Core::Subscribe(
            obj->Count, [&, held](const Core::IAttrChangedInfo&) { ++calls; }, guard.Get());
        held.reset();
        guard.Clear();
        obj->Count = 1;
        EXPECT_TRUE(watch.expired());
        Core::Subscribe(
            obj->Count, [&](const Core::IAttrChangedInfo&) { calls += 10; }, guard.Get());
        obj->Count = 2;
        EXPECT_EQ(calls, 10);
    }
}

}  // namespace
