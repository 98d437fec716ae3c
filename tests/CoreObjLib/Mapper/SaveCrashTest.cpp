// A process killed while it saves: a parent and its children are stored
// together or not at all.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/CoreObjLib/Support/TestModel.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "tests/CoreObjLib/Persistent/TestDb.h"

using namespace Test;

namespace {

constexpr int kLegs = 20;
constexpr const char* kWriterEnv = "COLVANE_SAVE_CRASH_DB";

// Baskets that lack some of their legs.
std::string Incomplete(PersistTest::RawDb& db)
{
    return db.Query("select count(*) from Basket b where (select count(*) from Leg where Owner = b.OID) != " +
                    std::to_string(kLegs));
}

}  // namespace

// Run as a child process by the test below: saves baskets until killed.
TEST(SaveCrash, Writer)
{
    const char* path = std::getenv(kWriterEnv);
    if (!path)
        GTEST_SKIP() << "only run as the child of SaveCrash.KilledMidSaveLeavesAllOrNothing";
    std::unique_ptr<TestDbContext> context;
    OpenDatabase(context, path);
    for (int round = 0; round < 100000; ++round) {
        auto basket = Basket::Create();
        basket->Name = fmt::format("b{}", round);
        for (int i = 0; i < kLegs; ++i) {
            auto leg = Leg::Create();
            leg->Qty = i;
            basket->Legs.AddObject(leg);
        }
        ASSERT_TRUE(Core::Persistent::Save(basket));
    }
    CloseDatabase(context);
}

TEST(SaveCrash, KilledMidSaveLeavesAllOrNothing)
{
    PersistTest::TempDir dir;
    const std::string path = dir.File("crash.sqlite");
    std::mt19937 random(std::random_device{}());
    int saved = 0;
    for (int kill = 0; kill < 8; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv(kWriterEnv, path.c_str(), 1);
            ::execl("/proc/self/exe", "writer", "--gtest_filter=SaveCrash.Writer", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Once the child writes, kill it at a random point.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool writing = false;
        while (!writing && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Read only once the writer has switched to the write-ahead log:
            // from then on a reader never blocks it.
            if (!std::filesystem::exists(path + "-wal"))
                continue;
            try {
                PersistTest::RawDb db(path);
                writing = db.Query("select count(*) from Leg") != "0\n";
            } catch (const std::exception&) {}  // not created yet
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the writer ended early";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<>(0, 20000)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(writing);

        PersistTest::RawDb db(path);
        EXPECT_EQ(Incomplete(db), "0\n") << "after kill " << kill;
        saved = std::stoi(db.Query("select count(*) from Basket"));
    }
    EXPECT_GT(saved, 0);
}
