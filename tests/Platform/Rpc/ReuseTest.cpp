// Decoding into storage that already holds values: the block pool that
// recycles decoded objects, and lists whose elements are read over in place
// only where that gives exactly what a fresh decode gives.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Platform/Rpc/Archive.h"
#include "Platform/Rpc/BlockPool.h"

namespace {

using SF::BlockPool;

TEST(BlockPool, AReleasedBlockServesTheNextRequestOfItsSize)
{
    void* a = BlockPool::Allocate(1000);
    const std::size_t cached = BlockPool::CachedBytes();
    BlockPool::Deallocate(a, 1000);
    EXPECT_EQ(BlockPool::CachedBytes(), cached + BlockPool::BlockSize(1000));
    // Another size of the same granule takes the same block.
    void* b = BlockPool::Allocate(980);
    EXPECT_EQ(b, a);
    EXPECT_EQ(BlockPool::CachedBytes(), cached);
    BlockPool::Deallocate(b, 980);

    // Beyond the largest block: straight to operator new and delete.
    const std::size_t before = BlockPool::CachedBytes();
    void* big = BlockPool::Allocate(BlockPool::kLargestBlock + 1);
    BlockPool::Deallocate(big, BlockPool::kLargestBlock + 1);
    EXPECT_EQ(BlockPool::CachedBytes(), before);
}

TEST(BlockPool, BlocksReleasedOnAnotherThreadAreReusedAndTheCacheIsBounded)
{
    constexpr std::size_t kSize = BlockPool::kLargestBlock;
    const std::size_t n = BlockPool::kMaxCachedBytes / kSize + 100;
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < n; ++i)
        blocks.push_back(BlockPool::Allocate(kSize));
    std::thread releaser([&] {
        for (void* p : blocks)
            BlockPool::Deallocate(p, kSize);
    });
    releaser.join();
    EXPECT_LE(BlockPool::CachedBytes(), BlockPool::kMaxCachedBytes);
    // Taking them back on this thread drains what was cached.
    for (std::size_t i = 0; i < n; ++i)
        blocks[i] = BlockPool::Allocate(kSize);
    // Past the pool, which a full cache would leave no room in for the next
    // test's blocks (a block of that size comes from operator new).
    for (void* p : blocks)
        ::operator delete(p);
}

struct Shape {
    virtual ~Shape() = default;
    virtual void serialize(SF::Archive&) {}
};
// Every field is read on every read.
struct Whole : Shape {
    static constexpr bool kReadSetsEveryField = true;
    std::vector<std::int32_t> Values;
    std::string Name;
    void serialize(SF::Archive& ar) override { ar& Values& Name; }
};
// A field that travels only when its flag is set.
struct Partial : Shape {
    bool HasValue = false;
    std::int32_t Value = 0;
    void serialize(SF::Archive& ar) override
    {
        ar& HasValue;
        if (HasValue)
            ar& Value;
    }
};

using Shapes = std::vector<std::shared_ptr<Shape>>;

class ReadOver : public ::testing::Test {
protected:
    void SetUp() override
    {
        SF::RegisterType<Whole, Shape>("whole");
        SF::RegisterType<Partial, Shape>("partial");
    }
    static std::shared_ptr<Whole> MakeWhole(std::vector<std::int32_t> values, std::string name)
    {
        auto w = std::make_shared<Whole>();
        w->Values = std::move(values);
        w->Name = std::move(name);
        return w;
    }
    static std::shared_ptr<Shape> Clone(const std::shared_ptr<Shape>& p)
    {
        if (auto* w = dynamic_cast<Whole*>(p.get()))
            return std::make_shared<Whole>(*w);
        if (auto* q = dynamic_cast<Partial*>(p.get()))
            return std::make_shared<Partial>(*q);
        return nullptr;
    }
    // Reads the list over with the store lent to the read.
    static void ReadWith(SF::ReadSpares& spares, const Shapes& incoming, Shapes& list)
    {
        const std::string bytes = SF::ToBytes(incoming);
        SF::Archive ar(bytes.data(), bytes.size());
        ar.UseSpares(spares);
        ar& list;
        ar.ExpectEnd();
    }
    static std::shared_ptr<Partial> MakePartial(bool has, std::int32_t value)
    {
        auto p = std::make_shared<Partial>();
        p->HasValue = has;
        p->Value = value;
        return p;
    }
};

TEST_F(ReadOver, AnObjectHeldByTheListAloneAndReadWholeKeepsItsStorage)
{
    Shapes list{MakeWhole({1, 2, 3, 4}, "first")};
    Shape* before = list[0].get();
    const std::int32_t* storage = static_cast<Whole&>(*list[0]).Values.data();

    SF::FromBytes(SF::ToBytes(Shapes{MakeWhole({7}, "second")}), list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].get(), before);
    const auto& w = static_cast<Whole&>(*list[0]);
    EXPECT_EQ(w.Values, std::vector<std::int32_t>{7});
    EXPECT_EQ(w.Values.data(), storage);
    EXPECT_EQ(w.Name, "second");
}

TEST_F(ReadOver, AnObjectHeldElsewhereIsNeverChanged)
{
    Shapes list{MakeWhole({1, 2}, "kept")};
    const std::shared_ptr<Shape> held = list[0];
    SF::FromBytes(SF::ToBytes(Shapes{MakeWhole({9}, "new")}), list);
    EXPECT_NE(list[0], held);
    EXPECT_EQ(static_cast<Whole&>(*held).Values, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(static_cast<Whole&>(*held).Name, "kept");
    EXPECT_EQ(static_cast<Whole&>(*list[0]).Name, "new");
}

TEST_F(ReadOver, ListsReadIntoAFullerListGiveWhatAFreshListGets)
{
    struct Case {
        const char* what;
        Shapes old;
        Shapes incoming;
    };
    const Case cases[] = {
        // A field the wire leaves out must come back at its default.
        {"partial read", {MakePartial(true, 42)}, {MakePartial(false, 0)}},
        {"other type", {MakeWhole({1}, "w")}, {MakePartial(true, 5)}},
        {"shorter", {MakeWhole({1}, "a"), MakeWhole({2}, "b"), MakeWhole({3}, "c")}, {MakeWhole({4}, "d")}},
        {"longer", {MakeWhole({1}, "a")}, {MakeWhole({2}, "b"), MakePartial(true, 1), nullptr, MakeWhole({}, "")}},
        {"empty", {MakeWhole({1}, "a")}, {}},
        // An object whose place now holds another type serves a later place.
        {"places swapped",
         {MakeWhole({1, 2}, "a"), MakePartial(true, 3), MakeWhole({4}, "b")},
         {MakePartial(false, 0), MakeWhole({}, "c"), MakePartial(true, 6), MakeWhole({7, 8, 9}, "")}},
    };
    for (const auto& c : cases) {
        const std::string bytes = SF::ToBytes(c.incoming);
        Shapes fresh;
        SF::FromBytes(bytes, fresh);
        Shapes reused;  // copies, each held by this list alone
        for (const auto& p : c.old)
            reused.push_back(Clone(p));
        SF::FromBytes(bytes, reused);
        ASSERT_EQ(reused.size(), fresh.size()) << c.what;
        EXPECT_EQ(SF::ToBytes(reused), bytes) << c.what;
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            if (auto* p = dynamic_cast<Partial*>(fresh[i].get())) {
                auto* q = dynamic_cast<Partial*>(reused[i].get());
                ASSERT_NE(q, nullptr) << c.what;
                EXPECT_EQ(q->HasValue, p->HasValue) << c.what;
                EXPECT_EQ(q->Value, p->Value) << c.what;
            }
        }
    }
}

TEST_F(ReadOver, AnObjectDisplacedFromItsPlaceServesALaterPlaceOfItsType)
{
    Shapes list{MakeWhole({1, 2, 3}, "a"), MakePartial(true, 1), MakeWhole({4}, "b")};
    const std::set<Shape*> wholes{list[0].get(), list[2].get()};
    const Shapes incoming{MakePartial(true, 2), MakeWhole({5}, "c"), MakeWhole({6, 7}, "d")};
    SF::FromBytes(SF::ToBytes(incoming), list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(wholes, (std::set<Shape*>{list[1].get(), list[2].get()}));
    EXPECT_EQ(SF::ToBytes(list), SF::ToBytes(incoming));
}

TEST_F(ReadOver, ALentStoreKeepsWhatAShorterListLeftForTheNextReadUpToItsBound)
{
    SF::ReadSpares spares;
    auto read = [&](const Shapes& incoming, Shapes& list) { ReadWith(spares, incoming, list); };
    Shapes list{MakeWhole({1}, "a"), MakeWhole({2}, "b"), MakeWhole({3}, "c")};
    const std::set<Shape*> objects{list[0].get(), list[1].get(), list[2].get()};
    read({MakeWhole({4}, "d")}, list);
    EXPECT_EQ(spares.Size(), 2u);
    // Held elsewhere: never kept, never read over.
    const std::shared_ptr<Shape> held = list[0];
    read({}, list);
    EXPECT_EQ(spares.Size(), 2u);

    const Shapes incoming{MakeWhole({5, 6}, "e"), MakeWhole({}, "f"), MakeWhole({7}, "")};
    read(incoming, list);
    EXPECT_EQ(spares.Size(), 0u);
    EXPECT_EQ(SF::ToBytes(list), SF::ToBytes(incoming));
    std::set<Shape*> reused;
    for (const auto& p : list)
        if (objects.count(p.get()))
            reused.insert(p.get());
    EXPECT_EQ(reused.size(), 2u);
    EXPECT_EQ(reused.count(held.get()), 0u);
    EXPECT_EQ(static_cast<Whole&>(*held).Name, "d");

    // No more than the bound is kept.
    Shapes many(SF::ReadSpares::kMaxObjects + 10);
    for (auto& p : many)
        p = MakeWhole({}, "");
    read({}, many);
    EXPECT_EQ(spares.Size(), SF::ReadSpares::kMaxObjects);
}

TEST_F(ReadOver, ALentStoreLetsGoOfWhatTheReadAfterTheOneThatLeftItDidNotTake)
{
    SF::ReadSpares spares;
    auto read = [&](const Shapes& incoming, Shapes& list) { ReadWith(spares, incoming, list); };
    Shapes list{MakeWhole({1}, "a"), MakeWhole({2}, "b"), MakeWhole({3}, "c")};
    read({MakeWhole({4}, "d")}, list);
    EXPECT_EQ(spares.Size(), 2u);
    // The next read takes one of them and leaves the other.
    read({MakeWhole({5}, "e"), MakeWhole({6}, "f")}, list);
    EXPECT_EQ(spares.Size(), 1u);
    // The read after it keeps what it displaces, and nothing older.
    read({}, list);
    EXPECT_EQ(spares.Size(), 2u);
    // A read that neither keeps nor takes leaves the store as it is.
    read({}, list);
    EXPECT_EQ(spares.Size(), 2u);
}

// A server that sends each place of a stream a long text in turn: the objects
// read over hold what their latest texts need, not every long text they got.
TEST_F(ReadOver, TextsReadOverHoldWhatTheirLatestTextsNeed)
{
    constexpr std::size_t kLong = std::size_t{1} << 20;
    constexpr int kPlaces = 8;
    Shapes list;
    for (int poll = 0; poll < kPlaces; ++poll) {
        Shapes incoming;
        for (int i = 0; i < kPlaces; ++i)
            incoming.push_back(MakeWhole({}, i == poll ? std::string(kLong, 'x') : "short"));
        SF::FromBytes(SF::ToBytes(incoming), list);
        EXPECT_EQ(SF::ToBytes(list), SF::ToBytes(incoming));
    }
    std::size_t held = 0;
    for (const auto& p : list)
        held += static_cast<Whole&>(*p).Name.capacity();
    EXPECT_LT(held, 2 * kLong);
}

// A map read over reads its first entries into the nodes it holds; what comes
// back is what a fresh map gets, the last of equal keys included.
TEST(MapReadOver, GivesWhatAFreshMapGets)
{
    using Texts = std::unordered_map<std::string, std::string>;
    auto many = [](int n, const std::string& tail) {
        Texts m;
        for (int i = 0; i < n; ++i)
            m["name " + std::to_string(i) + tail] = "a text longer than a short string holds " + std::to_string(i);
        return m;
    };
    // Rows as the wire has them, repeated keys included.
    using Rows = std::vector<std::pair<std::string, std::string>>;
    const Rows repeated{{"Price", "1.5"}, {"Shares", "3"}, {"Price", "2.5"}, {"Ticker", "SiH1"}, {"Shares", "4"}};
    struct Case {
        const char* what;
        Texts old;
        Rows incoming;
    };
    const Texts forty = many(40, "");
    const Case cases[] = {
        {"into an empty map", {}, repeated},
        {"repeated keys", {{"Price", "9"}, {"Other", "x"}, {"Ticker", "a ticker longer than sixteen"}}, repeated},
        {"fewer", forty, {{"a", "1"}}},
        {"more than the nodes reused", {{"x", "1"}}, Rows(forty.begin(), forty.end())},
        {"many over many", many(50, " old"), Rows(forty.begin(), forty.end())},
        {"empty", forty, {}},
    };
    for (const Case& c : cases) {
        std::string bytes;
        {
            SF::Archive out(bytes);
            out.WriteCount(c.incoming.size());
            for (const auto& [k, v] : c.incoming)
                out& k& v;
        }
        Texts fresh;
        SF::FromBytes(bytes, fresh);
        Texts reused = c.old;
        SF::FromBytes(bytes, reused);
        EXPECT_EQ(reused, fresh) << c.what;
        std::map<std::string, std::string> ordered;
        SF::FromBytes(bytes, ordered);
        std::map<std::string, std::string> orderedReused(c.old.begin(), c.old.end());
        SF::FromBytes(bytes, orderedReused);
        EXPECT_EQ(orderedReused, ordered) << c.what;
    }
}

// A value whose read leaves a field out unless its flag is set.
struct Flagged {
    bool Has = false;
    std::int32_t Value = 0;
    void serialize(SF::Archive& ar)
    {
        ar& Has;
        if (Has)
            ar& Value;
    }
    bool operator==(const Flagged&) const = default;
};

TEST(MapReadOver, AValueThatAReadDoesNotSetWholeIsReadIntoANewNode)
{
    std::unordered_map<std::string, Flagged> m{{"a", {true, 42}}};
    SF::FromBytes(SF::ToBytes(std::unordered_map<std::string, Flagged>{{"a", {false, 0}}}), m);
    EXPECT_EQ(m.at("a"), (Flagged{false, 0}));
}

TEST(MapReadOver, ATextReadIntoAHeldNodeKeepsItsStorage)
{
    const std::string text = "a text longer than a short string holds";
    std::unordered_map<std::string, std::string> m{{"name", text + " before"}};
    const char* storage = m.begin()->second.data();
    SF::FromBytes(SF::ToBytes(std::unordered_map<std::string, std::string>{{"other", text}}), m);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m.at("other"), text);
    EXPECT_EQ(m.begin()->second.data(), storage);
}

}  // namespace
