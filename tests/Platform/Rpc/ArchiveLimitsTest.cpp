// SF::Archive against hostile input: the memory a decode takes stays within
// its budget (counted by this program's operator new), records that contain
// themselves are refused past the nesting limit, and sorted flat maps read
// rows in any order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <unordered_map>
#include <vector>

#include <boost/container/flat_map.hpp>

#include "Platform/Rpc/Archive.h"

// Live and peak bytes taken through operator new in this program. Each block
// carries its size in a header in front of it.
namespace {
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

// Both out of line: inlined into a container's allocation, the optimiser
// takes the header in front of the block for a read before the object and
// the free of the whole block for one of memory new gave.
[[gnu::noinline]] void* CountedAlloc(std::size_t size) noexcept
{
    auto* p = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!p)
        return nullptr;
    std::memcpy(p, &size, sizeof size);
    const std::size_t live = g_live.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {}
    return p + kHeader;
}

[[gnu::noinline]] void CountedFree(void* q) noexcept
{
    if (!q)
        return;
    auto* p = static_cast<unsigned char*>(q) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, p, sizeof size);
    g_live.fetch_sub(size, std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size)
{
    if (void* p = CountedAlloc(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return CountedAlloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return CountedAlloc(size);
}
void operator delete(void* p) noexcept
{
    CountedFree(p);
}
void operator delete[](void* p) noexcept
{
    CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    CountedFree(p);
}

namespace {

// Peak bytes above the live bytes at its start, over its lifetime.
class PeakMeter {
public:
    PeakMeter() : base_(g_live.load()) { g_peak.store(base_); }
    std::size_t Peak() const { return g_peak.load() - base_; }

private:
    std::size_t base_;
};

std::string U32(std::uint32_t n)
{
    std::string out(4, '\0');
    std::memcpy(out.data(), &n, 4);
    return out;
}

// One byte on the wire, 4 KiB in memory.
struct Bulky {
    std::uint8_t b = 0;
    char pad[4096] = {};
    void serialize(SF::Archive& ar) { ar& b; }
};

// Shared records of 4 KiB behind a presence byte and one byte each: without
// a budget that counts them, 256 KiB of input would take 512 MiB.
TEST(ArchiveLimits, SharedRecordsCannotTakeMemoryFarBeyondTheInput)
{
    const std::uint32_t n = 128 * 1024;
    std::string frame = U32(n);
    for (std::uint32_t i = 0; i < n; ++i)
        frame += std::string("\x01\x07", 2);
    const std::size_t bound =
        std::min(SF::Archive::kBudgetCeiling, frame.size() * SF::Archive::kBudgetFactor + SF::Archive::kBudgetBase);
    PeakMeter meter;
    {
        std::vector<std::shared_ptr<Bulky>> v;
        EXPECT_THROW(SF::FromBytes(frame, v), RCF::Exception);
    }
    EXPECT_LE(meter.Peak(), bound);
}

// Many small map entries, as a large request of strategy parameters brings
// them: what the decode takes stays within its budget, and the budget of a
// large input is the fixed ceiling, not a multiple of the input.
TEST(ArchiveLimits, MapOfSmallEntriesStaysWithinTheBudget)
{
    const std::uint32_t n = 200000;
    std::string frame = U32(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        char key[9];
        std::snprintf(key, sizeof key, "%08u", i);
        frame += U32(8);
        frame.append(key, 8);
        frame += U32(0);
    }
    const std::size_t budget = frame.size() * SF::Archive::kBudgetFactor + SF::Archive::kBudgetBase;
    PeakMeter meter;
    {
        std::unordered_map<std::string, std::string> params;
        SF::Archive in(frame.data(), frame.size());
        in & params;
        EXPECT_EQ(params.size(), n);
        EXPECT_LE(meter.Peak(), in.Charged());  // the charge covers what the map took
        EXPECT_LE(in.Charged(), budget);
    }
    // A frame at the kit's 100 MiB limit may cost the ceiling at most.
    static_assert(SF::Archive::kBudgetCeiling < (std::size_t{100} << 20) * SF::Archive::kBudgetFactor);
}

// A record that holds a list of records of its own type.
struct Tree {
    std::vector<Tree> Children;
    void serialize(SF::Archive& ar) { ar& Children; }
};
// A record that points to one of its own type.
struct Chain {
    std::shared_ptr<Chain> Next;
    std::int32_t Value = 0;
    void serialize(SF::Archive& ar) { ar& Next& Value; }
};

TEST(ArchiveLimits, SelfNestedRecordsAreRefused)
{
    // One million levels of "one child" (4 MB): deep enough to overflow the
    // stack without the limit.
    std::string tree;
    for (int i = 0; i < 1000000; ++i)
        tree += U32(1);
    tree += U32(0);
    Tree t;
    try {
        SF::FromBytes(tree, t);
        ADD_FAILURE() << "no error";
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.GetErrorId(), RCF::RcfError_Serialization);
    }

    std::string chain;
    for (int i = 0; i < 1000000; ++i)
        chain += '\x01';
    chain += '\x00' + std::string(4 * 1000000, '\0');
    Chain c;
    EXPECT_THROW(SF::FromBytes(chain, c), RCF::Exception);

    // Nesting within the limit reads and writes back.
    std::string ok;
    const int depth = SF::Archive::kMaxNestingDepth - 1;
    for (int i = 0; i < depth; ++i)
        ok += U32(1);
    ok += U32(0);
    SF::FromBytes(ok, t);
    EXPECT_EQ(SF::ToBytes(t), ok);
    // The limit holds per archive: a failed read leaves nothing behind.
    EXPECT_THROW(SF::FromBytes(tree, t), RCF::Exception);
    EXPECT_NO_THROW(SF::FromBytes(ok, t));
}

using Rows = boost::container::flat_map<std::int64_t, std::string>;

std::string RowBytes(std::initializer_list<std::pair<std::int64_t, const char*>> rows)
{
    std::string out = U32(static_cast<std::uint32_t>(rows.size()));
    for (const auto& [k, v] : rows) {
        out.append(reinterpret_cast<const char*>(&k), 8);
        out += U32(static_cast<std::uint32_t>(std::strlen(v))) + v;
    }
    return out;
}

TEST(ArchiveLimits, FlatMapsReadRowsInAnyOrderAndKeepTheLastOfEqualKeys)
{
    struct Case {
        const char* what;
        std::string bytes;
        Rows expected;
    };
    const Case cases[] = {
        {"sorted", RowBytes({{-2, "a"}, {1, "b"}, {5, "c"}}), Rows{{-2, "a"}, {1, "b"}, {5, "c"}}},
        {"reversed", RowBytes({{5, "c"}, {1, "b"}, {-2, "a"}}), Rows{{-2, "a"}, {1, "b"}, {5, "c"}}},
        {"repeated", RowBytes({{1, "x"}, {0, "z"}, {1, "y"}, {1, "w"}}), Rows{{0, "z"}, {1, "w"}}},
        {"empty", RowBytes({}), Rows{}},
    };
    for (const auto& c : cases) {
        Rows rows{{99, "stale"}};
        SF::FromBytes(c.bytes, rows);
        EXPECT_EQ(rows, c.expected) << c.what;
    }
    // The wire form is the map's: written in key order.
    EXPECT_EQ(SF::ToBytes(Rows{{5, "c"}, {-2, "a"}}), RowBytes({{-2, "a"}, {5, "c"}}));
}

TEST(ArchiveLimits, ManyRowsInReverseOrderReadInLinearithmicTime)
{
    // Inserted one by one, 300,000 reversed rows would shift ~45e9 rows.
    using Big = boost::container::flat_map<std::int64_t, std::uint8_t>;
    const std::uint32_t n = 300000;
    std::string frame = U32(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::int64_t k = n - i;
        frame.append(reinterpret_cast<const char*>(&k), 8);
        frame += '\x01';
    }
    Big rows;
    SF::FromBytes(frame, rows);
    ASSERT_EQ(rows.size(), n);
    EXPECT_EQ(rows.begin()->first, 1);
    EXPECT_EQ(rows.rbegin()->first, static_cast<std::int64_t>(n));
}

struct LateBase {
    virtual ~LateBase() = default;
    void serialize(SF::Archive&) {}
};
struct LateDerived : LateBase {
    std::int32_t X = 0;
    void serialize(SF::Archive& ar) { ar& X; }
};

TEST(ArchiveLimits, TypesRegisteredAfterTheBaseWasFirstUsedAreFound)
{
    const std::string bytes = std::string("\x01", 1) + U32(4) + "late" + U32(7);
    std::shared_ptr<LateBase> p;
    try {
        SF::FromBytes(bytes, p);
        ADD_FAILURE() << "no error";
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.GetErrorId(), RCF::RcfError_UnknownType);
    }
    SF::RegisterType<LateDerived, LateBase>("late");
    SF::FromBytes(bytes, p);
    auto d = std::dynamic_pointer_cast<LateDerived>(p);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->X, 7);
    EXPECT_EQ(SF::ToBytes(p), bytes);
}

// A polymorphic record that points to another behind its base.
struct Node {
    virtual ~Node() = default;
    std::shared_ptr<Node> Next;
    virtual void serialize(SF::Archive& ar) { ar& Next; }
};
struct LeafNode : Node {
    std::int32_t Value = 0;
    void serialize(SF::Archive& ar) override
    {
        Node::serialize(ar);
        ar & Value;
    }
};

std::shared_ptr<Chain> ChainOf(int levels)
{
    std::shared_ptr<Chain> head;
    for (int i = 0; i < levels; ++i) {
        auto c = std::make_shared<Chain>();
        c->Next = head;
        head = c;
    }
    return head;
}

std::shared_ptr<Node> NodesOf(int levels)
{
    std::shared_ptr<Node> head;
    for (int i = 0; i < levels; ++i) {
        auto n = std::make_shared<LeafNode>();
        n->Next = head;
        head = n;
    }
    return head;
}

// Bytes of a chain of levels written past any limit of the writer.
std::string ChainBytes(int levels)
{
    std::string out;
    for (int i = 0; i < levels; ++i)
        out += '\x01';
    out += '\x00' + std::string(4 * static_cast<std::size_t>(levels), '\0');
    return out;
}

std::string NodeBytes(int levels)
{
    std::string out;
    for (int i = 0; i < levels; ++i)
        out += std::string("\x01", 1) + U32(4) + "leaf";
    out += '\x00' + std::string(4 * static_cast<std::size_t>(levels), '\0');
    return out;
}

TEST(ArchiveLimits, NestingLimitIsTheSameForReadingAndWriting)
{
    SF::RegisterType<LeafNode, Node>("leaf");
    const int limit = SF::Archive::kMaxNestingDepth;
    ASSERT_EQ(SF::Archive::kMaxPolymorphicDepth, limit);
    for (const int levels : {limit, limit + 1}) {
        const bool fits = levels <= limit;
        SCOPED_TRACE(levels);

        auto chain = ChainOf(levels);
        std::string written;
        if (fits) {
            written = SF::ToBytes(chain);
            EXPECT_EQ(written, ChainBytes(levels));
        } else {
            EXPECT_THROW(SF::ToBytes(chain), RCF::Exception);
        }
        std::shared_ptr<Chain> readChain;
        if (fits)
            EXPECT_NO_THROW(SF::FromBytes(ChainBytes(levels), readChain));
        else
            EXPECT_THROW(SF::FromBytes(ChainBytes(levels), readChain), RCF::Exception);

        auto nodes = NodesOf(levels);
        if (fits)
            EXPECT_EQ(SF::ToBytes(nodes), NodeBytes(levels));
        else
            EXPECT_THROW(SF::ToBytes(nodes), RCF::Exception);
        std::shared_ptr<Node> readNodes;
        if (fits)
            EXPECT_NO_THROW(SF::FromBytes(NodeBytes(levels), readNodes));
        else
            EXPECT_THROW(SF::FromBytes(NodeBytes(levels), readNodes), RCF::Exception);
    }
}

TEST(ArchiveLimits, WritingARecordThatReachesItselfFailsInsteadOfOverflowingTheStack)
{
    SF::RegisterType<LeafNode, Node>("leaf");
    auto node = std::make_shared<LeafNode>();
    node->Next = node;
    EXPECT_THROW(SF::ToBytes(std::shared_ptr<Node>(node)), RCF::Exception);
    node->Next.reset();

    auto chain = std::make_shared<Chain>();
    chain->Next = chain;
    EXPECT_THROW(SF::ToBytes(chain), RCF::Exception);
    chain->Next.reset();
}

struct Reused {
    std::vector<std::string> Names;
    std::map<std::int32_t, std::string> ByKey;
    Rows Flat;
    std::optional<std::string> Note;
    void serialize(SF::Archive& ar) { ar& Names& ByKey& Flat& Note; }
    bool operator==(const Reused&) const = default;
};

TEST(ArchiveLimits, ReadingIntoAFullerRecordLeavesNothingOfItsOldValues)
{
    Reused fresh;
    fresh.Names = {"a"};
    fresh.ByKey = {{2, "b"}};
    fresh.Flat = Rows{{3, "c"}};
    const std::string bytes = SF::ToBytes(fresh);

    const std::string longText(100, 'x');
    Reused old;
    old.Names = {longText, longText, longText};
    old.ByKey = {{1, longText}, {2, longText}, {9, longText}};
    old.Flat = Rows{{1, longText}, {3, longText}, {7, longText}};
    old.Note = longText;
    SF::FromBytes(bytes, old);
    EXPECT_EQ(old, fresh);

    // A failed read leaves a record that reads the next message whole.
    std::string cut = SF::ToBytes(old);
    cut.resize(cut.size() - 3);
    EXPECT_THROW(SF::FromBytes(cut, old), RCF::Exception);
    SF::FromBytes(bytes, old);
    EXPECT_EQ(old, fresh);
}

// The race's own types: a registration lasts as long as the process, and the
// late registration's test wants "late" unknown to LateBase when it starts.
struct RaceBase {
    virtual ~RaceBase() = default;
    void serialize(SF::Archive&) {}
};
struct RaceRead : RaceBase {
    std::int32_t X = 0;
    void serialize(SF::Archive& ar) { ar& X; }
};
template <int N>
struct RacedDerived : RaceBase {};

template <int... N>
void RegisterRaced(std::integer_sequence<int, N...>)
{
    (SF::RegisterType<RacedDerived<N>, RaceBase>("raced" + std::to_string(N)), ...);
}

TEST(ArchiveLimits, RegistrationRacingLookupsFromAnotherThreadIsSafe)
{
    SF::RegisterType<RaceRead, RaceBase>("read");
    const std::string bytes = std::string("\x01", 1) + U32(4) + "read" + U32(7);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        std::shared_ptr<RaceBase> p;
        while (!stop.load()) {
            SF::FromBytes(bytes, p);
            SF::ToBytes(p);
            ++reads;
        }
    });
    while (reads.load() == 0)
        std::this_thread::yield();
    RegisterRaced(std::make_integer_sequence<int, 40>{});
    stop = true;
    reader.join();
    std::shared_ptr<RaceBase> p = std::make_shared<RacedDerived<39>>();
    EXPECT_EQ(SF::ToBytes(p), std::string("\x01", 1) + U32(7) + "raced39");
}

}  // namespace
