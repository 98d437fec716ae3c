// The identity cache: weak references by identifier, duplicates refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreObjLib/Foundation/LogCapture.h"
#include "CoreObjLib/Mapper/MapperClasses.h"
#include "CoreObjLib/Persistent/IdentityCache.h"

using namespace MapperTest;
using Core::Persistent::IdentityCache;
using ::testing::HasSubstr;

namespace {

class Cache : public ::testing::Test {
protected:
    void SetUp() override { InitClasses(); }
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
