// What a trader asks of the server about a position: a new group, out of its
// group, or exercising a long option position; the names and counts refused
// before anything is sent.
#include <cmath>
#include <limits>

#include "ClientBizObjLib/Accounting/PositionRequests.h"
#include "CoreObjLib/ProcessCall.h"
#include "tests/ClientBizObjLib/Accounting/AccountingFixture.h"

namespace {

using namespace AccountingTest;
using Exchange::ChangePosGroupObj;
using Exchange::ExpirationRequestObj;
using Group = Remote::Calls::ChangePositionGroup;
using Expire = Remote::Calls::RequestExpiration;

class PositionRequestsTest : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        Handle(AccountPacket(
            "A", true, {Pos("FUTC100", 10, 5, 0, "B"), Pos("FUT", 3), Pos("FUTC110", -2, 5, 0, "B"), Pos("EQC50", 0)}));
        account = mp->FindAccount("A");
        calls.clear();
    }
    std::shared_ptr<Position> P(const std::string& ticker) const { return account->FindPosition(ticker); }
    template <class Prc>
    Core::IBizObjPtr Target(const std::vector<Core::IBizObjPtr>& selection)
    {
        Prc process;
        Core::ProcessCall call("Position", selection, nullptr, 0);
        return process.GetTargetObject(call);
    }
    template <class Obj>
    bool Send(const std::shared_ptr<Obj>& obj, std::vector<std::string>& messages)
    {
        Core::ProcessCall call("Position", {obj}, obj, 0);
        return obj->Send(call, obj, messages);
    }

    std::shared_ptr<Account> account;
};

TEST_F(PositionRequestsTest, ANewGroupIsSentWithoutItsBlanksAndAnEmptyOrUnchangedNameIsRefused)
{
    struct Case {
        const char* typed;
        const char* current;
        const char* sent;  // nullptr: refused
    };
    const Case cases[] = {
        {"  A1 \t", "B", "A1"},    {"  A1 \t", "A1", nullptr}, {"B", "B", nullptr},
        {"\t ", "", nullptr},      {"\t ", "B", nullptr},  // not a removal in disguise
        {"  hedge ", "", "hedge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.typed + "' on '" + c.current + "'");
        calls.clear();
        P("FUT")->Group = std::string(c.current);
        auto obj = std::dynamic_pointer_cast<ChangePosGroupObj>(Target<Exchange::ChangePosGroupPrc>({P("FUT")}));
        ASSERT_TRUE(obj);
        EXPECT_EQ(obj->NewGroup.Get(), c.current);
        obj->NewGroup = std::string(c.typed);
        std::vector<std::string> messages;
        const bool sent = Send(obj, messages);
        if (c.sent) {
            EXPECT_TRUE(sent);
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(Sent<Group>(), (std::vector<Group>{{"A", "FUT", c.sent}}));
        } else {
            EXPECT_FALSE(sent);
            EXPECT_EQ(messages, std::vector<std::string>{"Wrong position group name"});
            EXPECT_TRUE(Sent<Group>().empty());
        }
    }
    Exchange::ChangePosGroupPrc change;
    EXPECT_TRUE(change.IsAvailable(nullptr, {P("FUT")}));
    EXPECT_FALSE(change.IsAvailable(nullptr, {P("FUT"), P("FUTC100")}));
}

TEST_F(PositionRequestsTest, RemovingFromTheGroupIsOfferedByTheFirstPositionAndSentForEach)
{
    P("FUT")->Group = std::string();
    Exchange::RemovePosFromGroupPrc remove;
    EXPECT_FALSE(remove.IsAvailable(nullptr, {}));
    EXPECT_FALSE(remove.IsAvailable(nullptr, {P("FUT"), P("FUTC100")}));
    const std::vector<Core::IBizObjPtr> chosen = {P("FUTC100"), P("FUT"), P("FUTC110")};
    ASSERT_TRUE(remove.IsAvailable(nullptr, chosen));
    Core::ProcessCall call("Position", chosen, nullptr, 0);
    std::vector<std::string> messages;
    EXPECT_TRUE(remove.Run(call, nullptr, messages));
    EXPECT_EQ(Sent<Group>(), (std::vector<Group>{{"A", "FUTC100", ""}, {"A", "FUT", ""}, {"A", "FUTC110", ""}}));
}

TEST_F(PositionRequestsTest, AnExpirationIsAWholeCountUpToTheLongOptionsShares)
{
    Exchange::ExpirationRequestPrc expire;
    EXPECT_TRUE(expire.IsAvailable(nullptr, {P("FUTC100"), P("FUT")}));
    for (const char* ticker : {"FUT", "FUTC110", "EQC50"})
        EXPECT_FALSE(expire.IsAvailable(nullptr, {P(ticker)})) << ticker;
    EXPECT_FALSE(expire.IsAvailable(nullptr, {}));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double shares;
        bool sent;
    };
    for (const Case c : {Case{10, true}, Case{1, true}, Case{11, false}, Case{0.5, false}, Case{0, false},
                         Case{1.5, false}, Case{-1, false}, Case{nan, false}}) {
        SCOPED_TRACE(c.shares);
        calls.clear();
        auto obj =
            std::dynamic_pointer_cast<ExpirationRequestObj>(Target<Exchange::ExpirationRequestPrc>({P("FUTC100")}));
        ASSERT_TRUE(obj);
        EXPECT_EQ(obj->Shares.Get(), 10);
        obj->Shares = c.shares;
        std::vector<std::string> messages;
        EXPECT_EQ(Send(obj, messages), c.sent);
        if (c.sent) {
            EXPECT_EQ(Sent<Expire>(), (std::vector<Expire>{{"A", "FUTC100", Dec(c.shares)}}));
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{"Wrong shares count"});
            EXPECT_TRUE(Sent<Expire>().empty());
        }
    }
}

}  // namespace
