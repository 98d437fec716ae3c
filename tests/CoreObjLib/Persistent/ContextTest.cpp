// Persistence contexts, their mapper registry and the registry of contexts.
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreObjLib/BizObj.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/QVExcept.h"

using namespace Core::Persistent;
using ::testing::HasSubstr;

namespace {

// What the fakes did, in order.
using Journal = std::vector<std::string>;

class FakeMapper : public IMapper {
public:
    FakeMapper(Journal& journal, std::string name, bool failInit = false)
        : journal_(journal), name_(std::move(name)), failInit_(failInit)
    {}
    ~FakeMapper() override { journal_.push_back("~" + name_); }
    bool Save(const std::shared_ptr<Core::IBizObj>&) override { return false; }
    int Delete(const Core::ICondition&) override { return 0; }
    int Load(const Core::ICondition&, std::vector<std::shared_ptr<Core::IBizObj>>&, int, const OrderList*) override
    {
        return 0;
    }
    std::int64_t Aggregate(AggregateKind, std::uint8_t, const Core::ICondition&) override { return 0; }
    void Init() override
    {
        journal_.push_back("Init " + name_);
        if (failInit_)
            throw std::logic_error("no such column: Name");
    }

private:
    Journal& journal_;
    std::string name_;
    bool failInit_;
};

class FakeContext : public IContext {
public:
    explicit FakeContext(Journal& journal, bool failClose = false) : journal_(journal), failClose_(failClose) {}
    ~FakeContext() override { journal_.push_back("~context"); }
    void Open() override { journal_.push_back("Open"); }
    void Close() override
    {
        journal_.push_back("Close");
        if (failClose_)
            QV_THROW("Close failed");
    }

private:
    Journal& journal_;
    bool failClose_;
};

// A class description that is never registered with the factory.
class LoneClassInfo : public Core::Meta::IClassInfo {
public:
    IClassInfo* GetParent() const override { return nullptr; }
    bool IsAbstract() const override { return false; }
    bool IsSingleton() const override { return false; }
    Core::IBizObjPtr CreateObject(const Core::Uuid&) override { return nullptr; }

protected:
    void DeclareAttrs() override {}
};

}  // namespace

TEST(PersistentContext, RegisteringThroughTheClassDescriptionLinksAllThree)
{
    Journal journal;
    FakeContext context(journal);
    LoneClassInfo info;
    auto mapper = std::make_unique<FakeMapper>(journal, "m");
    IMapper* raw = mapper.get();
    context.RegisterMapper(info, std::move(mapper));
    EXPECT_EQ(info.GetMapper(), raw);
    EXPECT_EQ(raw->GetClassInfo(), &info);
    EXPECT_EQ(raw->GetContext(), &context);
    EXPECT_EQ(context.FindMapper(info.GetName()), raw);
}

TEST(PersistentContext, SecondMapperForAClassIsRefusedAndTheFirstStays)
{
    Journal journal;
    FakeContext context(journal);
    auto first = std::make_unique<FakeMapper>(journal, "first");
    IMapper* firstRaw = first.get();
    context.RegisterMapper("Settings", nullptr, std::move(first));
    EXPECT_EQ(firstRaw->GetContext(), &context);

    try {
        context.RegisterMapper("Settings", nullptr, std::make_unique<FakeMapper>(journal, "second"));
        FAIL() << "no exception";
    } catch (const Core::QVExcept& e) {
        EXPECT_THAT(e.what(), HasSubstr("Mapper for class Settings already exist in context"));
    }
    EXPECT_EQ(context.FindMapper("Settings"), firstRaw);
    EXPECT_EQ(journal, Journal{"~second"});
    EXPECT_EQ(context.FindMapper("Client"), nullptr);
}

TEST(PersistentContext, RegistrationOpensThenInitialisesAndShutdownReleasesMappersBeforeClosing)
{
    Journal journal;
    ContextRegistry registry;
    auto context = std::make_unique<FakeContext>(journal);
    context->RegisterMapper("Pane", nullptr, std::make_unique<FakeMapper>(journal, "Pane"))
        .RegisterMapper("Client", nullptr, std::make_unique<FakeMapper>(journal, "Client"));
    IContext& registered = registry.RegisterContext(std::move(context));
    EXPECT_EQ(registry.FindContext("dbSqlLite"), &registered);

    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0], "Open");
    EXPECT_THAT(journal, ::testing::UnorderedElementsAre("Open", "Init Pane", "Init Client"));

    journal.clear();
    registry.ShutdownAll();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[2], "Close");
    EXPECT_EQ(registered.FindMapper("Pane"), nullptr);
}

TEST(PersistentContext, SecondContextIsDestroyedAndTheFirstKeepsItsPlace)
{
    Journal journal;
    ContextRegistry registry;
    IContext& first = registry.RegisterContext(std::make_unique<FakeContext>(journal));
    journal.clear();
    try {
        registry.RegisterContext(std::make_unique<FakeContext>(journal));
        FAIL() << "no exception";
    } catch (const Core::QVExcept& e) {
        EXPECT_THAT(e.what(), HasSubstr("Duplicated context name dbSqlLite"));
    }
    EXPECT_EQ(journal, Journal{"~context"});
    EXPECT_EQ(registry.FindContext("dbSqlLite"), &first);
}

TEST(PersistentContext, FailingInitialisationPropagatesAndTheContextStaysRegistered)
{
    Journal journal;
    ContextRegistry registry;
    auto context = std::make_unique<FakeContext>(journal);
    context->RegisterMapper("Pane", nullptr, std::make_unique<FakeMapper>(journal, "Pane", true));
    EXPECT_THROW(registry.RegisterContext(std::move(context)), std::logic_error);
    EXPECT_NE(registry.FindContext("dbSqlLite"), nullptr);
}

TEST(PersistentContext, ShutdownOnlyLogsAFailingClose)
{
    Journal journal;
    FakeContext context(journal, true);
    LogCapture log;
    EXPECT_NO_THROW(context.Shutdown());
    EXPECT_THAT(log.Text(), HasSubstr("Close failed"));
}
