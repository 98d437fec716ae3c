// The money processor fed by the server's packets: accounts and their
// percentages, positions on display, the accountMgr rule, the login steps,
// the aggregated positions and the guarantee margin of a book.
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "ClientBizObjLib/Accounting/ClosePositionPrc.h"
#include "ClientBizObjLib/Accounting/EnableTransactionsPrc.h"
#include "ClientBizObjLib/Accounting/MarginPortfolio.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Instruments/InstrumentFeed.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/ProcessCall.h"
#include "tests/ClientBizObjLib/Accounting/AccountingFixture.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"

namespace {

using namespace AccountingTest;

class MoneyProcessorTest : public AccountingFixture {};

TEST_F(MoneyProcessorTest, PercentagesFollowMoneyAndGuardZeroes)
{
    struct Case {
        double money, moneyFree, vm, moneyOld, gm;
        double freePrc, vmPrc, changePrc, gmPrc;
    };
    // GmFromMoney_Prc keeps its value when Money is 0 (it was 20 before);
    // no previous day's money gives no change instead of an infinity.
    const Case cases[] = {
        {200, 50, -10, 160, 40, 25, -5, 25, 20},
        {0, 50, -10, 160, 40, 0, 0, 0, 20},
        {200, 50, -10, 0, 40, 25, -5, 0, 20},
    };
    for (const Case& c : cases) {
        Handle(AccountPacket("A", false));
        auto a = mp->FindAccount("A");
        ASSERT_TRUE(a);
        a->MoneyOld = c.moneyOld;
        a->GM = c.gm;
        a->VM = c.vm;
        a->MoneyFree = c.moneyFree + 1;  // a change of MoneyFree recomputes
        a->MoneyFree = c.moneyFree;
        a->Money = c.money;
        SCOPED_TRACE(c.money);
        EXPECT_DOUBLE_EQ(a->MoneyFreePrc.Get(), c.freePrc);
        EXPECT_DOUBLE_EQ(a->VM_Prc.Get(), c.vmPrc);
        EXPECT_DOUBLE_EQ(a->MoneyChange_Prc.Get(), c.changePrc);
        EXPECT_TRUE(std::isfinite(a->MoneyChange_Prc.Get()));
        EXPECT_DOUBLE_EQ(a->GmFromMoney_Prc.Get(), c.gmPrc);
        Login();
    }
}

// The server moves VM, GM and the previous day's money on their own (VM at
// each settlement of the market): each percentage follows its own input at
// once, a negative VM giving a negative share.
TEST_F(MoneyProcessorTest, EachPercentageFollowsAnyOfItsInputsAlone)
{
    Handle(AccountPacket("A", false));
    auto a = mp->FindAccount("A");
    ASSERT_TRUE(a);
    a->Money = 200;
    a->MoneyFree = 50;
    a->VM = 10;
    a->MoneyOld = 160;
    a->GM = 40;
    a->VM = -12;
    EXPECT_DOUBLE_EQ(a->VM_Prc.Get(), -6);
    a->GM = 60;
    EXPECT_DOUBLE_EQ(a->GmFromMoney_Prc.Get(), 30);
    a->MoneyOld = 100;
    EXPECT_DOUBLE_EQ(a->MoneyChange_Prc.Get(), 100);
    EXPECT_DOUBLE_EQ(a->MoneyFreePrc.Get(), 25);
}

TEST_F(MoneyProcessorTest, ANewAccountTakesTheRecordItsKnownPositionsAndIsListedOnce)
{
    auto packet = AccountPacket("A", true, {Pos("FUT", -3), Pos("NOSUCH", 1), Pos("FUTC100", 2)});
    packet.Account.TransactionCount = std::numeric_limits<std::uint32_t>::max();
    Handle(packet);
    auto a = mp->FindAccount("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ClientName.Get(), "Client A");
    EXPECT_DOUBLE_EQ(a->MoneyBalance.Get(), 7);  // the record's fifth figure
    EXPECT_DOUBLE_EQ(a->Fee.Get(), 0);  // the fee comes with packet 8 only
    EXPECT_EQ(a->TransactionCount.Get(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(a->GetMode(), Core::bomWork);
    EXPECT_DOUBLE_EQ(a->MoneyFreePrc.Get(), 25);
    EXPECT_EQ(a->Positions.GetSize(), 2u);  // the unknown ticker is skipped
    EXPECT_EQ(mp->ExecAccounts.GetSize(), 1u);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"FUT@A", "FUTC100@A"}));
    ASSERT_EQ(mp->AggPositions.GetSize(), 1u);
    EXPECT_EQ(Book("FUT")->TotalSymbols.Get(), 2);
    EXPECT_EQ(mp->GetDefaultAccount(), a);
}

TEST_F(MoneyProcessorTest, AnAccountUpdateWritesOnlyTheFieldsOfItsMask)
{
    Handle(AccountPacket("A", false));
    auto a = mp->FindAccount("A");
    Remote::UpdateAccountResponse update;
    update.Account = "A";
    update.Money = Dec(1);
    update.Fee = Dec(3);
    update.TransactionCount = 9;
    Handle(update);  // empty mask
    EXPECT_DOUBLE_EQ(a->Money.Get(), 200);
    EXPECT_EQ(a->TransactionCount.Get(), 4);
    update.ChangedMask = Remote::UpdateAccountResponse::TransactionCountBit;
    Handle(update);
    EXPECT_EQ(a->TransactionCount.Get(), 9);
    EXPECT_DOUBLE_EQ(a->Money.Get(), 200);
    EXPECT_DOUBLE_EQ(a->Fee.Get(), 0);
    update.ChangedMask = Remote::UpdateAccountResponse::MoneyBit | Remote::UpdateAccountResponse::FeeBit;
    Handle(update);
    EXPECT_DOUBLE_EQ(a->Money.Get(), 1);
    EXPECT_DOUBLE_EQ(a->Fee.Get(), 3);
    EXPECT_DOUBLE_EQ(a->MoneyFreePrc.Get(), 5000);
    update.Account = "UNKNOWN";
    Handle(update);  // ignored
}

TEST_F(MoneyProcessorTest, PositionPacketsAddUpdateAndCloseAndRebuildOnlyOnAChangeOfShares)
{
    Handle(AccountPacket("A", true, {Pos("FUT", 2, 100)}));
    auto a = mp->FindAccount("A");
    auto position = a->FindPosition("FUT");
    const auto openDate = position->OpenDate.Get();
    auto book = Book("FUT");

    Remote::PositionData same = Pos("FUT", 2, 101, 5, "G1");
    same.OpenDate = InDays(-10);
    PositionPacket("A", same);
    EXPECT_EQ(Book("FUT"), book);  // no rebuild
    EXPECT_DOUBLE_EQ(position->VM.Get(), 5);
    EXPECT_DOUBLE_EQ(position->OpenPrice.Get(), 101);
    EXPECT_EQ(position->Group.Get(), "G1");
    EXPECT_EQ(position->OpenDate.Get(), openDate);

    PositionPacket("A", Pos("FUT", 4, 101));
    EXPECT_DOUBLE_EQ(position->Shares.Get(), 4);
    EXPECT_NE(Book("FUT"), book);
    EXPECT_DOUBLE_EQ(Book("FUT")->TotalShares.Get(), 4);

    // A new ticker with 0 shares is a position, not a close.
    PositionPacket("A", Pos("EQ", 0));
    EXPECT_TRUE(a->FindPosition("EQ"));

    PositionPacket("A", Pos("FUT", 0));
    EXPECT_FALSE(a->FindPosition("FUT"));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"EQ@A"}));
    EXPECT_FALSE(Book("FUT"));
    PositionPacket("NOBODY", Pos("FUT", 1));  // ignored
}

TEST_F(MoneyProcessorTest, OpenPricesSentWhileSettlementPricesAreShownAreKept)
{
    Instr("FUT")->PrevSettlPrice = 104.0;
    Handle(AccountPacket("A", true, {Pos("FUT", 2, 100)}));
    auto position = mp->FindAccount("A")->FindPosition("FUT");
    std::vector<double> announced;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        position->OpenPrice, [&](const Core::IAttrChangedInfo&) { announced.push_back(0); }, guard.Get());
    mp->ShowSettlPrice = true;
    EXPECT_DOUBLE_EQ(position->OpenPrice.Get(), 104);
    EXPECT_EQ(announced.size(), 1u);
    // The server's new open price equals the settlement price shown.
    PositionPacket("A", Pos("FUT", 2, 104));
    EXPECT_EQ(announced.size(), 2u);
    mp->ShowSettlPrice = false;
    EXPECT_DOUBLE_EQ(position->OpenPrice.Get(), 104);
    PositionPacket("A", Pos("FUT", 2, 99.5));
    EXPECT_DOUBLE_EQ(position->OpenPrice.Get(), 99.5);
}

TEST_F(MoneyProcessorTest, AnAccountVMOfZeroClearsEveryPositionsVM)
{
    Handle(AccountPacket("A", true, {Pos("FUT", 2, 100, 7), Pos("EQ", 1, 50, 3)}));
    auto a = mp->FindAccount("A");
    Remote::VMChangedResponse vm;
    vm.Account = "A";
    vm.AccountVM = Dec(12);
    vm.Ticker = "EQ";
    vm.PositionVM = Dec(4);
    Handle(vm);
    EXPECT_DOUBLE_EQ(a->VM.Get(), 12);
    EXPECT_DOUBLE_EQ(a->FindPosition("EQ")->VM.Get(), 4);
    EXPECT_DOUBLE_EQ(a->FindPosition("FUT")->VM.Get(), 7);
    vm.AccountVM = Dec(0);
    Handle(vm);
    EXPECT_DOUBLE_EQ(a->FindPosition("EQ")->VM.Get(), 0);
    EXPECT_DOUBLE_EQ(a->FindPosition("FUT")->VM.Get(), 0);
}

TEST_F(MoneyProcessorTest, AKnownAccountSentAgainChangesItsPermissionAndHandsItsItemsOverOrBack)
{
    std::vector<std::string> hook;
    auto& strategies = Exchange::StrategyHandOver::Instance();
    strategies.AddStrategies = [&](const std::shared_ptr<Account>& a, const std::vector<Remote::StrategyData>& s) {
        hook.push_back("add " + a->Number.Get() + " " + std::to_string(s.size()));
    };
    strategies.RemoveAccountStrategies = [&](const std::shared_ptr<Account>& a) {
        hook.push_back("remove " + a->Number.Get());
    };
    auto packet = AccountPacket("A", true, {Pos("FUT", 2)});
    packet.Strategies.resize(2);
    Handle(packet);
    auto a = mp->FindAccount("A");
    EXPECT_EQ(mp->ExecAccounts.GetSize(), 1u);

    auto again = AccountPacket("A", false, {Pos("EQ", 1)});
    again.Account.Money = Dec(999);
    Handle(again);
    EXPECT_EQ(mp->FindAccount("A"), a);
    EXPECT_FALSE(a->AllowTransaction.Get());
    EXPECT_DOUBLE_EQ(a->Money.Get(), 200);  // nothing else of the record
    EXPECT_EQ(a->Positions.GetSize(), 1u);
    EXPECT_EQ(mp->ExecAccounts.GetSize(), 0u);
    EXPECT_EQ(hook, (std::vector<std::string>{"add A 2", "remove A"}));
}

TEST_F(MoneyProcessorTest, AnOrderOfAnUnknownStatusLosesNoneOfTheAccountsOtherItems)
{
    auto packet = AccountPacket("A", true, {Pos("FUT", 2)});
    Exchange::FullOrderData order;
    order.Ticker = "FUT";
    order.Account = "A";
    order.Price = Dec(100);
    order.Shares = order.SharesRest = Dec(1);
    for (const int status : {10, static_cast<int>(Exchange::OrderStatusType::Pending)}) {
        order.OrderId = Core::Uuid::New();
        order.Status = static_cast<Exchange::OrderStatusType::Enum>(status);
        order.ID = 70 + status;
        packet.Orders.push_back(order);
    }
    Exchange::TradeData trade;
    trade.ID = 5;
    trade.Ticker = "FUT";
    trade.Price = Dec(100);
    trade.Shares = Dec(1);
    packet.Trades.push_back(trade);
    Handle(packet);
    ASSERT_EQ(orders->ActiveOrders.GetSize(), 1u);
    EXPECT_EQ(orders->ActiveOrders.At(0)->ID.Get(), 70 + Exchange::OrderStatusType::Pending);
    EXPECT_EQ(orders->Trades.GetSize(), 1u);
}

TEST_F(MoneyProcessorTest, DeletingAnAccountRemovesItsPositionsAndItemsAndAnUnknownNumberNothing)
{
    std::vector<std::string> removed;
    Exchange::StrategyHandOver::Instance().RemoveAccountStrategies = [&](const std::shared_ptr<Account>& a) {
        removed.push_back(a->Number.Get());
    };
    Handle(AccountPacket("A", true, {Pos("FUT", 2)}));
    Handle(AccountPacket("B", true, {Pos("EQ", 1)}));
    Remote::DeleteAccountResponse del;
    del.Account = "NOSUCH";
    Handle(del);
    EXPECT_EQ(mp->Accounts.GetSize(), 2u);
    EXPECT_EQ(Shown().size(), 2u);
    EXPECT_TRUE(removed.empty());

    del.Account = "A";
    Handle(del);
    EXPECT_FALSE(mp->FindAccount("A"));
    EXPECT_EQ(mp->ExecAccounts.GetSize(), 1u);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"EQ@B"}));
    EXPECT_FALSE(Book("FUT"));
    EXPECT_TRUE(Book("EQ"));
    EXPECT_EQ(removed, (std::vector<std::string>{"A"}));
}

TEST_F(MoneyProcessorTest, AnAccountManagerSeesOneAccountsPositionsAtATime)
{
    for (const bool manager : {true, false}) {
        SCOPED_TRACE(manager);
        rights = manager ? std::set<std::string>{"accountMgr"} : std::set<std::string>{};
        Handle(AccountPacket("A", true, {Pos("FUT", 1)}));
        Handle(AccountPacket("B", true, {Pos("EQ", 1)}));
        Handle(AccountPacket("C", true, {Pos("FUTC100", 1)}));
        auto a = mp->FindAccount("A");
        a->ShowPositions = false;
        if (manager) {
            EXPECT_TRUE(Shown().empty());
            a->ShowPositions = true;
            EXPECT_FALSE(mp->FindAccount("B")->ShowPositions.Get());
            EXPECT_FALSE(mp->FindAccount("C")->ShowPositions.Get());
            EXPECT_EQ(Shown(), (std::vector<std::string>{"FUT@A"}));
        } else {
            EXPECT_EQ(Shown(), (std::vector<std::string>{"EQ@B", "FUTC100@C"}));
            EXPECT_TRUE(mp->FindAccount("B")->ShowPositions.Get());
        }
        EXPECT_EQ(mp->AggPositions.GetSize(), manager ? 1u : 2u);
        Login();
    }
}

TEST_F(MoneyProcessorTest, TheLoginStepsKeepEachAccountsShowPositionsAndHideAllForAManagerAtFirst)
{
    rights = {"accountMgr"};
    Handle(AccountPacket("A", true, {Pos("FUT", 1)}));
    Handle(AccountPacket("B", true, {Pos("EQ", 1)}));
    LoginComplete();  // nothing saved: a manager starts with every account hidden
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(mp->AggPositions.GetSize(), 0u);
    mp->FindAccount("B")->ShowPositions = true;

    // A reconnect: the same accounts again, not doubled, B still shown.
    Login();
    EXPECT_EQ(mp->Accounts.GetSize(), 0u);
    Handle(AccountPacket("A", true, {Pos("FUT", 1)}));
    Handle(AccountPacket("B", true, {Pos("EQ", 1)}));
    LoginComplete();
    EXPECT_EQ(mp->Accounts.GetSize(), 2u);
    EXPECT_FALSE(mp->FindAccount("A")->ShowPositions.Get());
    EXPECT_TRUE(mp->FindAccount("B")->ShowPositions.Get());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"EQ@B"}));
    EXPECT_TRUE(Book("EQ"));

    // Another user logs in: B shown was the first user's choice.
    userName = "other";
    Login();
    Handle(AccountPacket("A", true, {Pos("FUT", 1)}));
    Handle(AccountPacket("B", true, {Pos("EQ", 1)}));
    LoginComplete();
    EXPECT_FALSE(mp->FindAccount("B")->ShowPositions.Get());
    EXPECT_TRUE(Shown().empty());
}

TEST_F(MoneyProcessorTest, TheDefaultAccountIsTheChosenOneAmongThoseThatTrade)
{
    EXPECT_FALSE(mp->GetDefaultAccount());
    Handle(AccountPacket("B", true));
    Handle(AccountPacket("A", true));
    Handle(AccountPacket("C", false));
    EXPECT_EQ(mp->GetDefaultAccount()->Number.Get(), "B");  // the first added
    defaultAccount = "A";
    EXPECT_EQ(mp->GetDefaultAccount()->Number.Get(), "A");
    defaultAccount = "C";  // cannot trade
    EXPECT_EQ(mp->GetDefaultAccount()->Number.Get(), "B");
}

TEST_F(MoneyProcessorTest, DefaultVolatilitiesReachKnownOptions)
{
    Remote::DefVolatilityResponse packet;
    packet.Account = "A";
    packet.Volatilities["FUTC110"] = {Dec(31), Dec(33)};
    packet.Volatilities["GONE"] = {Dec(1), Dec(2)};
    Handle(packet);
    EXPECT_EQ(mp->DefVolatilityAccount, "A");
    EXPECT_DOUBLE_EQ(Instr("FUTC110")->MMVolatility.Get(), 31);
    EXPECT_DOUBLE_EQ(Instr("FUTC110")->PosVolatility.Get(), 33);
}

// The server's defaults meet the bounds of the trader's own (from 0 to
// kMaxDefaultVolatility): a value beyond them is ignored and logged, and the
// option keeps the one it had.
TEST_F(MoneyProcessorTest, DefaultVolatilitiesBeyondTheBoundsAreIgnored)
{
    auto option = Instr("FUTC110");
    Remote::DefVolatilityResponse packet;
    auto send = [&](double mm, double pos) {
        packet.Volatilities["FUTC110"] = {Dec(mm), Dec(pos)};
        Handle(packet);
        return std::pair(option->MMVolatility.Get(), option->PosVolatility.Get());
    };
    send(31, 33);
    LogCapture log;
    EXPECT_EQ(send(-30, 9.2e12), std::pair(31.0, 33.0));
    for (const char* value :
         {"MMVolatility -30.000000 of 'FUTC110' ignored", "PosVolatility 9200000000000.000000 of 'FUTC110' ignored"})
        EXPECT_NE(log.Text().find(value), std::string::npos) << log.Text();
    // The bounds themselves are taken; one value of the two beyond them
    // leaves the other taken.
    EXPECT_EQ(send(0, Exchange::kMaxDefaultVolatility), std::pair(0.0, Exchange::kMaxDefaultVolatility));
    EXPECT_EQ(send(40, Exchange::kMaxDefaultVolatility + 0.000001), std::pair(40.0, Exchange::kMaxDefaultVolatility));
    EXPECT_EQ(send(-0.000001, 33), std::pair(40.0, 33.0));
}

TEST_F(MoneyProcessorTest, FindPositionsTakesTheBaseAndTheGroupAndAppends)
{
    Handle(AccountPacket("A", true, {Pos("FUT", 1, 100, 0, "G"), Pos("FUTC100", 2), Pos("EQ", 1)}));
    std::vector<std::shared_ptr<Position>> found(1);
    mp->FindPositions("A", "", found, Instr("FUTC110"));
    EXPECT_EQ(found.size(), 3u);
    mp->FindPositions("A", "G", found, Instr("FUT"));
    EXPECT_EQ(found.size(), 4u);
    mp->FindPositions("NOSUCH", "", found, Instr("FUT"));
    EXPECT_EQ(found.size(), 4u);
}

// The positions by base are kept between looks: a position that comes,
// changes its group or goes after a look is found by the next one, in the
// account's order, and what is kept is what the walk finds.
TEST_F(MoneyProcessorTest, FindPositionsFollowsPositionsThatChangeAfterALook)
{
    Handle(AccountPacket("A", true, {Pos("FUT", 1), Pos("EQ", 1), Pos("FUTC100", 2, 100, 0, "G")}));
    auto look = [&](const std::string& group, const std::string& ticker = "FUT") {
        std::vector<std::shared_ptr<Position>> found;
        mp->FindPositions("A", group, found, Instr(ticker));
        std::vector<std::string> tickers;
        for (const auto& p : found)
            tickers.push_back(p->GetChecked()->Ticker.Get());
        return tickers;
    };
    using Tickers = std::vector<std::string>;
    EXPECT_EQ(look(""), (Tickers{"FUT", "FUTC100"}));
    EXPECT_EQ(look("G"), (Tickers{"FUTC100"}));
    PositionPacket("A", Pos("FUTC110", -1, 100, 0, "G"));
    EXPECT_EQ(look("G", "FUTC110"), (Tickers{"FUTC100", "FUTC110"}));
    PositionPacket("A", Pos("FUT", 1, 100, 0, "G"));
    EXPECT_EQ(look("G"), (Tickers{"FUT", "FUTC100", "FUTC110"}));
    PositionPacket("A", Pos("FUTC100", 0));
    EXPECT_EQ(look(""), (Tickers{"FUT", "FUTC110"}));
    EXPECT_EQ(look("", "EQ"), (Tickers{"EQ"}));
    // The index's list is the walk's, group aside.
    const auto* onBase = mp->PositionsOnBase("A", Instr("FUTC110"));
    ASSERT_TRUE(onBase);
    std::vector<std::shared_ptr<Position>> walked;
    mp->FindPositions("A", "", walked, Instr("FUT"));
    EXPECT_EQ(*onBase, walked);
    EXPECT_EQ(mp->PositionsOnBase("NOSUCH", Instr("FUT")), nullptr);
}

// A position whose base cannot be told no longer ends the search: it is left
// out, logged the first time, and the positions after it are found.
TEST_F(MoneyProcessorTest, FindPositionsLeavesOutAPositionWithoutAKnownBase)
{
    Handle(AccountPacket("A", true, {Pos("EQ", 1), Pos("FUTC100", 2), Pos("FUT", 1)}));
    // An instrument the catalogue has since dropped.
    mp->FindAccount("A")->FindPosition("EQ")->Ticker.SetKey(Core::StringValue("GONE"));
    auto option = Instr("FUTC110");
    std::vector<std::shared_ptr<Position>> found;
    LogCapture log;
    mp->FindPositions("A", "", found, Instr("FUT"));
    mp->FindPositions("A", "", found, Instr("FUT"));
    ASSERT_EQ(found.size(), 4u);  // twice the two
    EXPECT_EQ(found[0]->GetChecked(), Instr("FUTC100"));
    EXPECT_EQ(found[1]->GetChecked(), Instr("FUT"));
    const std::string text = log.Text();
    EXPECT_NE(text.find("Position 'GONE' has no known base instrument"), std::string::npos) << text;
    EXPECT_EQ(text.find("GONE"), text.rfind("GONE")) << text;
    // The index cannot tell such an account's positions: the walk does.
    EXPECT_EQ(mp->PositionsOnBase("A", Instr("FUT")), nullptr);

    // An instrument without a base covers nothing.
    const auto parent = option->ParentInstrument.Get();
    option->ParentInstrument.Set(nullptr);
    found.clear();
    mp->FindPositions("A", "", found, option);
    option->ParentInstrument.Set(parent);
    EXPECT_TRUE(found.empty());
    EXPECT_NE(log.Text().find("Instrument 'FUTC110' has no known base instrument"), std::string::npos);
}

// --- Aggregated positions ------------------------------------------------------------

TEST_F(MoneyProcessorTest, BooksSumSharesVMAndGreeksPerUnderlying)
{
    Handle(AccountPacket(
        "A", true,
        {Pos("FUT", -3, 100, 2), Pos("FUTC100", 2, 5, 1), Pos("FUTC110", -1, 2), Pos("IDX", 5), Pos("EQC50", 2)}));
    EXPECT_EQ(mp->AggPositions.GetSize(), 2u);  // the index joins no book
    auto fut = Book("FUT");
    ASSERT_TRUE(fut);
    EXPECT_EQ(fut->TotalSymbols.Get(), 3);
    EXPECT_DOUBLE_EQ(fut->TotalShares.Get(), 6);
    EXPECT_DOUBLE_EQ(fut->VM.Get(), 3);
    double d100 = 0, d110 = 0;
    auto c100 = std::static_pointer_cast<Exchange::Option>(Instr("FUTC100"));
    auto c110 = std::static_pointer_cast<Exchange::Option>(Instr("FUTC110"));
    c100->CalcGreeks(nullptr, &d100, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                     0, 0, Core::DateTime());
    c110->CalcGreeks(nullptr, &d110, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                     0, 0, Core::DateTime());
    ASSERT_GT(d100, 0.5);
    EXPECT_NEAR(fut->Delta.Get(), -3 + 2 * d100 - d110, 1e-12);
    EXPECT_GT(fut->Gamma.Get(), 0);
    EXPECT_NE(fut->Theta.Get(), 0);
    EXPECT_NE(fut->Vega.Get(), 0);
    // An option on "CBOE" counts a hundred a share.
    double dEq = 0;
    std::static_pointer_cast<Exchange::Option>(Instr("EQC50"))
        ->CalcGreeks(nullptr, &dEq, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                     0, 0, Core::DateTime());
    EXPECT_NEAR(Book("EQ")->Delta.Get(), 200 * dEq, 1e-9);
}

TEST_F(MoneyProcessorTest, AQuoteRecalculatesOnlyOutsideTheBandOfFivePriceSteps)
{
    Handle(AccountPacket("A", true, {Pos("FUTC100", 1)}));
    auto book = Book("FUT");
    auto fut = Instr("FUT");
    struct Case {
        double last;
        bool recalculates;
    };
    // RefPrice starts at 0 (always), then 105: 110 is exactly five steps.
    const Case cases[] = {{105, true}, {110, false}, {100, false}, {110.5, true}, {110.5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        fut->Last = c.last;
        const double before = book->Delta.Get();
        book->Delta.Set(-1, true);
        book->OnQuote(*fut);
        EXPECT_EQ(book->Delta.Get() != -1, c.recalculates);
        if (!c.recalculates)
            book->Delta.Set(before, true);
    }
}

TEST_F(MoneyProcessorTest, VolatilitiesArrivingAfterTheBookWasBuiltRevalueItsGreeks)
{
    // The book is built before its option has a volatility: no greeks yet.
    // The underlying does not move, so the band of five steps does not fire.
    auto option = Instr("FUTC100");
    option->Volatility = 0.0;
    Handle(AccountPacket("A", true, {Pos("FUTC100", 2)}));
    auto book = Book("FUT");
    ASSERT_TRUE(book);
    book->OnQuote(*Instr("FUT"));  // the band's reference price is set
    EXPECT_EQ(book->Gamma.Get(), 0);
    EXPECT_EQ(book->Vega.Get(), 0);

    // The option's own quote brings its volatility.
    Remote::FeedResponse feed;
    Remote::FeedSubscriptionData entry;
    entry.RequestId = Remote::RemoteDataFeed::Instance().GetInstrumentFeed(*option).GetRequestId();
    entry.Tick.Mask = Exchange::Tick::VolatilityBit;
    entry.Tick.Volatility = Dec(30);
    feed.Subscriptions.push_back(entry);
    Handle(feed);
    EXPECT_GT(book->Gamma.Get(), 0);
    EXPECT_NE(book->Theta.Get(), 0);
    const double vegaAt30 = book->Vega.Get();
    EXPECT_GT(vegaAt30, 0);

    // Position volatilities in use: the server's default volatilities
    // (packet 28) arriving later revalue the book with them.
    mp->PosVolatility = true;
    EXPECT_DOUBLE_EQ(book->Vega.Get(), vegaAt30);  // none yet: the option's own
    Remote::DefVolatilityResponse defaults;
    defaults.Account = "A";
    defaults.Volatilities["FUTC100"] = {Dec(60), Dec(60)};
    Handle(defaults);
    EXPECT_GT(book->Gamma.Get(), 0);
    EXPECT_NE(book->Vega.Get(), vegaAt30);
}

TEST_F(MoneyProcessorTest, SettlementPricesAndRefreshAskTheMarginAgainAndOnlyTheLatestAnswerCounts)
{
    Handle(AccountPacket("A", true, {Pos("FUT", 2, 100), Pos("FUTC100", -1, 5)}));
    auto book = Book("FUT");
    calls.clear();
    mp->ShowSettlPrice = true;
    auto sent = Sent<Remote::Calls::CalcGM>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Account, "A");
    ASSERT_EQ(sent[0].Positions.size(), 2u);
    EXPECT_EQ(sent[0].Positions[0].Ticker, "FUT");
    EXPECT_TRUE(sent[0].Positions[0].AsPosition);

    const auto refresh = [this] {
        Core::ProcessCall call("MoneyProcessor", {mp}, mp, 0);  // one run per call
        return call.Run("RefreshGM");
    };
    ASSERT_TRUE(refresh());
    sent = Sent<Remote::Calls::CalcGM>();
    ASSERT_EQ(sent.size(), 2u);
    Remote::GMResponse answer;
    answer.RequestId = sent[1].RequestId;
    answer.GM = Dec(1500);
    Handle(answer);
    EXPECT_DOUBLE_EQ(book->GM.Get(), 1500);
    answer.RequestId = sent[0].RequestId;  // overtaken
    answer.GM = Dec(900);
    Handle(answer);
    EXPECT_DOUBLE_EQ(book->GM.Get(), 1500);

    // A dropped connection gives up the answers still owed.
    ASSERT_TRUE(refresh());
    EXPECT_EQ(Remote::RemoteDataFeed::Instance().PendingGMCount(), 1u);
    for (const auto& step : session.Disconnected)
        step();
    EXPECT_EQ(Remote::RemoteDataFeed::Instance().PendingGMCount(), 0u);
    answer.RequestId = Sent<Remote::Calls::CalcGM>().back().RequestId;
    Handle(answer);
    EXPECT_DOUBLE_EQ(book->GM.Get(), 1500);
}

TEST_F(MoneyProcessorTest, ABookWithoutPositionsHasAMarginOfZeroAtOnce)
{
    auto book = AggPosition::Create(mp);
    book->GM = 5.0;
    calls.clear();
    book->RequestGM();
    EXPECT_DOUBLE_EQ(book->GM.Get(), 0);
    EXPECT_TRUE(Sent<Remote::Calls::CalcGM>().empty());
}

TEST_F(MoneyProcessorTest, NewObjectsStartFromTheirDefaultsAndTheSingletonIsOne)
{
    auto account = Account::Create();
    EXPECT_DOUBLE_EQ(account->CoeffGM.Get(), 1.0);
    EXPECT_TRUE(account->ShowPositions.Get());
    EXPECT_FALSE(account->AllowTransaction.Get());
    EXPECT_DOUBLE_EQ(account->Money.Get(), 0);
    EXPECT_TRUE(account->LastChangeTime.Get().is_not_a_date_time());
    EXPECT_EQ(account->Positions.GetSize(), 0u);
    auto position = Position::Create();
    EXPECT_DOUBLE_EQ(position->OpenPrice.Get(), 0);
    EXPECT_FALSE(position->Account.Get());
    EXPECT_FALSE(position->OpenDate.Get().is_special() == false);
    auto& info = Core::Meta::ClassInfo<MoneyProcessor>::Instance();
    const auto processWide = MoneyProcessor::GetInstance();
    EXPECT_EQ(info.CreateObject(Core::Uuid::New()), processWide);
    EXPECT_EQ(processWide->GetOID().ToString(), MoneyProcessor::kOid);
    for (const auto& processor : {mp, processWide}) {
        EXPECT_FALSE(processor->ShowSettlPrice.Get());
        EXPECT_FALSE(processor->UpdatingShowPositions);
    }
}

// --- Margin portfolio -----------------------------------------------------------------

TEST_F(MoneyProcessorTest, TheMarginPortfolioNetsByTickerAndFlag)
{
    auto c100 = Instr("FUTC100");
    Exchange::MarginPortfolio p;
    p.AddPosition(*c100, true, 5, 1, 3);
    p.AddPosition(*c100, true, 6, 2, 2);
    ASSERT_EQ(p.Requests.size(), 1u);
    EXPECT_EQ(p.Requests[0].Shares, Dec(5));
    EXPECT_EQ(p.Requests[0].Price, Dec(5));
    p.AddPosition(*c100, false, 5, 3, 1);
    p.AddPosition(*c100, false, 5, 4, 1);  // with the entry of its own flag
    ASSERT_EQ(p.Requests.size(), 2u);
    EXPECT_EQ(p.Requests[1].Shares, Dec(2));
    p.AddPosition(*c100, true, 5, 0.5, -5);
    ASSERT_EQ(p.Requests.size(), 1u);
    EXPECT_FALSE(p.Requests[0].AsPosition);
    EXPECT_DOUBLE_EQ(p.Coefficient, 0.5);
    p.AddPosition(*Instr("FUT"), true, 100, 1, 0.0000025);
    EXPECT_EQ(p.Requests.back().Shares.Count(), 3);

    // An expired futures is left out; an equity is not tested.
    Remote::InitialInstrumentsResponse list;
    list.Instruments.push_back(FuturesRecord("OLDFUT", InDays(-2)));
    Handle(list);
    if (auto old = Instr("OLDFUT")) {
        const std::size_t before = p.Requests.size();
        p.AddPosition(*old, true, 1, 1, 1);
        EXPECT_EQ(p.Requests.size(), before);
    }
    EXPECT_THROW(p.AddPosition(*Instr("EQ"), true, std::nan(""), 1, 1), std::exception);
    // Two entries of one ticker whose sum leaves the decimal's range.
    const double most = 9e12;
    p.AddPosition(*Instr("EQ"), true, 50, 1, most);
    EXPECT_THROW(p.AddPosition(*Instr("EQ"), true, 50, 1, most), std::exception);
    EXPECT_EQ(p.Requests.back().Shares, Dec(most));
}

TEST_F(MoneyProcessorTest, AnEmptyPortfolioOrNoAccountAnswersZeroWithoutAsking)
{
    Exchange::MarginPortfolio p;
    std::vector<double> answers;
    sigslot::signal<double> result;
    result.connect([&](double gm) { answers.push_back(gm); });
    p.CalcGM("", result);
    p.AddPosition(*Instr("FUT"), true, 100, 1, 1);
    p.CalcGM("", result);  // no account that trades
    EXPECT_EQ(answers, (std::vector<double>{0, 0}));
    EXPECT_TRUE(Sent<Remote::Calls::CalcGM>().empty());
}

// --- Processes ------------------------------------------------------------------------

TEST_F(MoneyProcessorTest, EnablingTransactionsAsksForTheOppositeAndChangesNothingItself)
{
    Handle(AccountPacket("A", true));
    Handle(AccountPacket("B", false));
    auto a = mp->FindAccount("A");
    auto b = mp->FindAccount("B");
    auto process = std::make_shared<Exchange::EnableTransactionsPrc>();
    EXPECT_FALSE(process->IsAvailable(nullptr, {a}));
    rights = {"accountMgr"};
    EXPECT_TRUE(process->IsAvailable(nullptr, {a}));
    EXPECT_FALSE(process->IsAvailable(nullptr, {a, b}));
    std::vector<std::string> messages;
    for (const auto& account : {a, b}) {
        Core::ProcessCall call("Account", {account}, nullptr, 0);
        EXPECT_TRUE(process->Run(call, nullptr, messages));
    }
    auto sent = Sent<Remote::Calls::EnableTransactions>();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Account, "A");
    EXPECT_FALSE(sent[0].Enable);
    EXPECT_EQ(sent[1].Account, "B");
    EXPECT_TRUE(sent[1].Enable);
    EXPECT_TRUE(a->AllowTransaction.Get());
    EXPECT_TRUE(messages.empty());
}

TEST_F(MoneyProcessorTest, ClosingRefusesTheWholeSelectionForOneBadPositionAndSkipsFlatOnes)
{
    Handle(AccountPacket("A", true, {Pos("FUT", 2), Pos("EQ", -3), Pos("FUTC100", 0), Pos("FUTC110", 1.5)}));
    Handle(AccountPacket("B", false, {Pos("FUTC110", 1)}));
    auto a = mp->FindAccount("A");
    auto fut = a->FindPosition("FUT"), eq = a->FindPosition("EQ"), flat = a->FindPosition("FUTC100");
    auto other = mp->FindAccount("B")->FindPosition("FUTC110");
    auto part = a->FindPosition("FUTC110");
    Instr("FUTC110")->Bid = 3.0;
    auto process = std::make_shared<Exchange::ClosePositionPrc>();
    process->Title = "Close?";
    process->PositionText = "[Account.Number] : [Ticker.Ticker] , [Shares] shares";
    EXPECT_FALSE(process->IsAvailable(nullptr, {}));
    EXPECT_FALSE(process->IsAvailable(nullptr, {fut, other}));
    EXPECT_TRUE(process->IsAvailable(nullptr, {fut, eq}));

    Core::ProcessCall question("Position", {fut, eq}, nullptr, 0);
    auto list = std::static_pointer_cast<Core::MessageList>(process->GetTargetObject(question));
    EXPECT_EQ(list->Title.Get(), "Close?");
    ASSERT_EQ(list->Items.GetSize(), 2u);
    EXPECT_EQ(list->Items.At(0)->Text.Get(), "A : FUT , 2.0 shares");

    struct Case {
        const char* name;
        std::vector<Core::IBizObjPtr> selection;
        double futBid, eqAsk;
        bool allow;
        bool result;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"no bid", {fut, eq}, 0, 51, true, false, {"Can't close A : FUT 2.0 by 0"}},
        {"flat only", {flat}, 106, 51, true, true, {"A : FUTC100 is flat: nothing to close"}},
        {"not allowed since the question",
         {fut},
         106,
         51,
         false,
         false,
         {"Transactions on the account A are not allowed"}},
        {"not finite",
         {fut},
         std::numeric_limits<double>::infinity(),
         51,
         true,
         false,
         {"Can't close A : FUT 2.0: Cannot convert inf to a decimal"}},
        {"part of a share",
         {part},
         106,
         51,
         true,
         false,
         {"Can't close A : FUTC110 1.5: not a whole number of shares"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instr("FUT")->Bid = c.futBid;
        Instr("EQ")->Ask = c.eqAsk;
        a->AllowTransaction = c.allow;
        calls.clear();
        Core::ProcessCall call("Position", c.selection, nullptr, 0);
        std::vector<std::string> messages;
        EXPECT_EQ(process->Run(call, nullptr, messages), c.result);
        EXPECT_EQ(messages, c.messages);
        EXPECT_TRUE(Sent<Remote::Calls::PlaceOrder>().empty());
    }
}

TEST_F(MoneyProcessorTest, APositionClosedWhileTheQuestionIsOpenIsNotClosedAgain)
{
    // The question's loop runs packets: the server closes FUT (shares 0)
    // before the trader confirms; the object kept by the selection still
    // reads 2 shares, and closing them again would open a short position.
    Handle(AccountPacket("A", true, {Pos("FUT", 2), Pos("EQ", -3)}));
    auto a = mp->FindAccount("A");
    auto fut = a->FindPosition("FUT"), eq = a->FindPosition("EQ");
    Instr("FUT")->Bid = 106.0;
    Instr("EQ")->Ask = 51.0;
    PositionPacket("A", Pos("FUT", 0));
    ASSERT_FALSE(a->FindPosition("FUT"));

    Exchange::ClosePositionPrc process;
    Core::ProcessCall call("Position", {fut, eq}, nullptr, 0);
    std::vector<std::string> messages;
    EXPECT_TRUE(process.Run(call, nullptr, messages));
    EXPECT_EQ(messages, (std::vector<std::string>{"A : FUT is flat: nothing to close"}));
    const auto sent = Sent<Remote::Calls::PlaceOrder>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Ticker, "EQ");
    EXPECT_EQ(sent[0].Shares.ToDouble(), 3);
}

// A long position is closed at the bid, a short one at the ask, whatever
// the last trade's price.
TEST_F(MoneyProcessorTest, ALongClosesAtTheBidAndAShortAtTheAsk)
{
    Handle(AccountPacket("A", true, {Pos("FUT", 2), Pos("EQ", -3)}));
    auto a = mp->FindAccount("A");
    for (const auto& [ticker, bid, ask, last] :
         {std::tuple{"FUT", 106.0, 108.0, 105.0}, std::tuple{"EQ", 49.0, 51.0, 50.0}}) {
        Instr(ticker)->Bid = bid;
        Instr(ticker)->Ask = ask;
        Instr(ticker)->Last = last;
    }
    Exchange::ClosePositionPrc process;
    Core::ProcessCall call("Position", {a->FindPosition("FUT"), a->FindPosition("EQ")}, nullptr, 0);
    std::vector<std::string> messages;
    ASSERT_TRUE(process.Run(call, nullptr, messages));
    const auto sent = Sent<Remote::Calls::PlaceOrder>();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Ticker, "FUT");
    EXPECT_EQ(sent[0].Shares.ToDouble(), -2);
    EXPECT_EQ(sent[0].Price.ToDouble(), 106);
    EXPECT_EQ(sent[1].Ticker, "EQ");
    EXPECT_EQ(sent[1].Shares.ToDouble(), 3);
    EXPECT_EQ(sent[1].Price.ToDouble(), 51);
}

}  // namespace
