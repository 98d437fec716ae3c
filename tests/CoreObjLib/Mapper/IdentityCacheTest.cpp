// The identity cache: weak references by identifier, duplicates refused.
#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "tests/CoreObjLib/Support/TestModel.h"
#include "CoreObjLib/Persistent/IdentityCache.h"

using namespace Test;
using Core::Persistent::IdentityCache;
using ::testing::HasSubstr;

namespace {

class Cache : public ::testing::Test {
protected:
    void SetUp() override { InitTestClasses(); }
    IdentityCache cache;
};

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

}  // namespace

TEST_F(Cache, FindsOnlyLiveObjectsAndNeverKeepsThemAlive)
{
    const auto id = Core::Uuid::New();
    EXPECT_EQ(cache.Find(id), nullptr);

    auto deal = Deal::Create(id);
    cache.Add(deal);
    EXPECT_EQ(cache.Find(id), deal);
    EXPECT_EQ(deal.use_count(), 1);

    deal.reset();
    EXPECT_EQ(cache.Find(id), nullptr);

    // A dead entry is replaced quietly.
    LogCapture log;
    auto again = Deal::Create(id);
    cache.Add(again);
    EXPECT_EQ(cache.Find(id), again);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(Cache, SecondLiveObjectOfAnIdentifierIsLoggedAndTheFirstStays)
{
    LogCapture log;
    auto first = Deal::Create();
    auto twin = Deal::Create(first->GetOID());
    cache.Add(first);
    cache.Add(first);  // the same object again
    cache.Add(twin);
    EXPECT_EQ(cache.Find(first->GetOID()), first);
    const std::string line = "error|Duplicated OID when add to cache Deal:" + first->GetOID().ToString();
    EXPECT_EQ(Count(log.Text(), line), 2u) << log.Text();
}

namespace {

// Identifiers as the program makes them: one second, one process, counters
// in a row, so that they share their slots' neighbourhood in the table.
std::vector<Core::Uuid> Consecutive(std::uint32_t first, int count)
{
    std::vector<Core::Uuid> ids;
    Core::Uuid id = Core::Uuid::New();
    for (int i = 0; i < count; ++i) {
        const std::uint32_t c = first + static_cast<std::uint32_t>(i);
        id.bytes[9] = static_cast<std::uint8_t>(c >> 16);
        id.bytes[10] = static_cast<std::uint8_t>(c >> 8);
        id.bytes[11] = static_cast<std::uint8_t>(c);
        ids.push_back(id);
    }
    return ids;
}

}  // namespace

TEST_F(Cache, FindOrAddBuildsOnlyWhenNoLiveObjectIsCached)
{
    const auto id = Core::Uuid::New();
    int made = 0;
    auto make = [&] {
        ++made;
        return Deal::Create(id);
    };
    auto first = cache.FindOrAdd(id, make);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(cache.FindOrAdd(id, make), first);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(first.use_count(), 1);

    first.reset();
    auto second = cache.FindOrAdd(id, make);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(cache.Find(id), second);
}

// A load holds a batch of its own mapper's cache; rows of a subclass go to
// the cache of that class's mapper with the same batch.
TEST_F(Cache, FindOrAddUnderABatchKeepsEachCacheToItself)
{
    IdentityCache other;
    const auto id = Core::Uuid::New();
    int made = 0;
    auto make = [&] {
        ++made;
        return Deal::Create(id);
    };
    IdentityCache::Batch batch(cache);
    auto mine = cache.FindOrAdd(batch, id, make);
    EXPECT_EQ(cache.FindOrAdd(batch, id, make), mine);
    auto theirs = other.FindOrAdd(batch, id, make);
    EXPECT_EQ(made, 2);
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(other.FindOrAdd(batch, id, make), theirs);
    EXPECT_EQ(other.Find(id), theirs);
    EXPECT_EQ(cache.Find(id), mine);
}

TEST_F(Cache, ManyIdentifiersLiveAndDeadKeepOneObjectEach)
{
    // Runs of neighbouring counters, a run across a carry, and random ones.
    auto ids = Consecutive(0x00FFF0, 3000);
    const auto more = Consecutive(0x123400, 3000);
    ids.insert(ids.end(), more.begin(), more.end());
    for (int i = 0; i < 3000; ++i)
        ids.push_back(Core::Uuid::New());

    std::vector<std::shared_ptr<Core::IBizObj>> kept;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto object = cache.FindOrAdd(ids[i], [&] { return Deal::Create(ids[i]); });
        ASSERT_EQ(object->GetOID(), ids[i]);
        if (i % 3 == 0)
            kept.push_back(object);  // the others die at once
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto found = cache.Find(ids[i]);
        if (i % 3 == 0) {
            ASSERT_EQ(found, kept[i / 3]) << i;
        } else {
            ASSERT_EQ(found, nullptr) << i;
        }
    }
    // Dead entries are rebuilt, live ones handed out; nothing is built twice.
    int made = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto object = cache.FindOrAdd(ids[i], [&] {
            ++made;
            return Deal::Create(ids[i]);
        });
        if (i % 3 == 0) {
            ASSERT_EQ(object, kept[i / 3]);
        }
        kept.push_back(object);
    }
    EXPECT_EQ(made, static_cast<int>(ids.size() - (ids.size() + 2) / 3));
    for (std::size_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(cache.FindOrAdd(ids[i], [&]() -> std::shared_ptr<Core::IBizObj> { throw std::logic_error("built"); }),
                  kept[(ids.size() + 2) / 3 + i]);
}

TEST_F(Cache, MakeMayUseTheCacheAndALiveObjectItCachesWins)
{
    const auto id = Core::Uuid::New();
    auto winner = Deal::Create(id);
    std::vector<std::shared_ptr<Core::IBizObj>> others;
    auto got = cache.FindOrAdd(id, [&] {
        // Enough other entries to rebuild the table meanwhile.
        for (int i = 0; i < 100; ++i) {
            const auto other = Core::Uuid::New();
            others.push_back(cache.FindOrAdd(other, [&] { return Deal::Create(other); }));
        }
        cache.Add(winner);
        return Deal::Create(id);
    });
    EXPECT_EQ(got, winner);
    EXPECT_EQ(cache.Find(id), winner);
    for (const auto& other : others)
        EXPECT_EQ(cache.Find(other->GetOID()), other);

    // Without a rival, what make() built is cached though the table changed.
    const auto id2 = Core::Uuid::New();
    auto built = cache.FindOrAdd(id2, [&] {
        for (int i = 0; i < 100; ++i)
            others.push_back(Deal::Create());
        for (int i = 100; i < 200; ++i)
            cache.Add(others[static_cast<std::size_t>(i)]);
        return Deal::Create(id2);
    });
    EXPECT_EQ(cache.Find(id2), built);
}

TEST_F(Cache, AFailedMakeCachesNothing)
{
    const auto id = Core::Uuid::New();
    EXPECT_THROW(cache.FindOrAdd(id, []() -> std::shared_ptr<Core::IBizObj> { throw std::runtime_error("row"); }),
                 std::runtime_error);
    EXPECT_EQ(cache.Find(id), nullptr);
    auto object = cache.FindOrAdd(id, [&] { return Deal::Create(id); });
    EXPECT_EQ(cache.Find(id), object);
}

TEST_F(Cache, ThreadsLoadingTheSameRowsShareOneObjectPerIdentifier)
{
    const auto ids = Consecutive(0x000100, 2000);
    constexpr int kThreads = 4;
    std::vector<std::vector<std::shared_ptr<Core::IBizObj>>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (const auto& id : ids)
                seen[t].push_back(cache.FindOrAdd(id, [&] { return Deal::Create(id); }));
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(seen[t], seen[0]);
}

TEST_F(Cache, IdentifiersMadeOneAfterAnotherSpreadOverTheTable)
{
    // Counters in a row differ in their last byte only; a hash that keeps
    // them together builds long runs of full slots that every lookup walks.
    const auto ids = Consecutive(0x000000, 20000);
    std::vector<std::shared_ptr<Core::IBizObj>> kept;
    for (const auto& id : ids)
        kept.push_back(cache.FindOrAdd(id, [&] { return Deal::Create(id); }));
    std::size_t total = 0, longest = 0;
    for (const auto& id : ids) {
        const std::size_t probe = cache.ProbeLength(id);
        total += probe;
        longest = std::max(longest, probe);
        ASSERT_EQ(cache.Find(id)->GetOID(), id);
    }
    const double mean = static_cast<double>(total) / static_cast<double>(ids.size());
    // A third to a half full, with the four of a run side by side, a lookup
    // visits about three slots (2.7-3.0 over many prefixes); runs of sixteen
    // side by side make it six to eight. The longest chain varies with the
    // random prefix (40-100); only a pathological hash reaches hundreds.
    EXPECT_LT(mean, 4.0);
    EXPECT_LT(longest, 200u);
}

// A load's batch: rows in the order their objects were made, across the
// counter's wrap and with every byte of the tail 0xFF, through growth, the
// shrink after most objects die, and a reload of all of them.
TEST_F(Cache, ABatchKeepsOneObjectPerIdentifierAcrossWrapGrowthAndShrink)
{
    auto ids = Consecutive(0xFFFFFF - 1500, 3000);  // wraps to 0 midway
    for (auto& id : Consecutive(0xFFFFF0, 16)) {
        id.bytes[8] = 0xFF;
        ids.push_back(id);
    }
    std::vector<std::shared_ptr<Core::IBizObj>> kept;
    {
        IdentityCache::Batch batch(cache);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto object = cache.FindOrAdd(batch, ids[i], [&] { return Deal::Create(ids[i]); });
            ASSERT_EQ(object->GetOID(), ids[i]);
            if (i % 7 == 0)
                kept.push_back(object);  // the others die at once
        }
    }
    int made = 0;
    {
        IdentityCache::Batch batch(cache);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto object = cache.FindOrAdd(batch, ids[i], [&] {
                ++made;
                return Deal::Create(ids[i]);
            });
            if (i % 7 == 0) {
                ASSERT_EQ(object, kept[i / 7]) << i;
            }
        }
    }
    EXPECT_EQ(made, static_cast<int>(ids.size() - kept.size()));
    for (std::size_t i = 0; i < ids.size(); i += 7)
        ASSERT_EQ(cache.Find(ids[i]), kept[i / 7]) << i;
}
