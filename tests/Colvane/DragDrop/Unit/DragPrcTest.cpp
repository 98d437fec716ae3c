#include "Colvane/DragDrop/DragPrc.h"

#include <map>

#include <gtest/gtest.h>

#include "Colvane/AppClasses.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/ProcessCall.h"
#include "tests/CoreObjLib/Support/TestSupport.h"

namespace DdTest {

class Instrument final : public Core::BizObjImpl<Instrument, Core::BizObj> {
public:
    Core::StringAttr<Instrument, 0> Ticker;
    Core::DoubleAttr<Instrument, 1> Last;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, Last);
    }
};

class Account final : public Core::BizObjImpl<Account, Core::BizObj> {
public:
    Core::StringAttr<Account, 0> Number;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Number); }
};

class Position final : public Core::BizObjImpl<Position, Core::BizObj> {
public:
    Core::StringAttr<Position, 0> Ticker;
    Core::IntAttr<Position, 1> Shares;
    Core::DoubleAttr<Position, 2> OpenPrice;
    Core::One2OneAssocAttr<Position, DdTest::Account, Core::HoldStrong, 3> AccountLink;
    Core::One2OneAssocAttr<Position, Instrument, Core::HoldStrong, 4> Symbol;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, Shares);
        COLVANE_ATTR(d, OpenPrice);
        d.Attr(&Position::AccountLink, "Account").SetKeyAttr(&DdTest::Account::Number);
        COLVANE_ATTR(d, Symbol).SetKeyAttr(&Instrument::Ticker);
    }
};

class Note final : public Core::BizObjImpl<Note, Core::BizObj> {
public:
    Core::StringAttr<Note, 0> Text;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Text); }
};

// A chart that receives dropped instruments.
class Viewer : public Core::BizObjImpl<Viewer, Core::BizObj> {
public:
    Core::StringAttr<Viewer, 0> Ticker;
    Core::One2OneAssocAttr<Viewer, Instrument, Core::HoldStrong, 1> BaseInstrument;
    Core::StringAttr<Viewer, 2> AccountNumber;
    Core::One2OneAssocAttr<Viewer, DdTest::Account, Core::HoldStrong, 3> AccountLink;
    Core::DoubleAttr<Viewer, 4> Level;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, BaseInstrument).SetKeyAttr(&Instrument::Ticker);
        COLVANE_ATTR(d, AccountNumber);
        d.Attr(&Viewer::AccountLink, "Account").SetKeyAttr(&DdTest::Account::Number);
        COLVANE_ATTR(d, Level);
    }
};

class SubViewer final : public Core::BizObjImpl<SubViewer, Viewer> {};

}  // namespace DdTest

namespace {

using namespace DdTest;

constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

struct Resolver : Visual::IDropResolver {
    std::map<std::string, Core::IBizObjPtr> instruments, accounts;
    Core::IBizObjPtr FindInstrument(const std::string& ticker) override
    {
        auto it = instruments.find(ticker);
        if (it == instruments.end())
            QV_THROW("Instrument '{}' not found", ticker);
        return it->second;
    }
    Core::IBizObjPtr FindAccount(const std::string& number) override
    {
        auto it = accounts.find(number);
        return it == accounts.end() ? nullptr : it->second;
    }
};

struct DragDropTest : ::testing::Test {
    Resolver resolver;
    std::shared_ptr<Instrument> riz6 = MakeInstrument("RIZ6");
    std::shared_ptr<Instrument> siz6 = MakeInstrument("SiZ6");
    std::shared_ptr<Account> a1 = Account::Create();

    static void SetUpTestSuite()
    {
        Colvane::RegisterAllClasses();
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
        TestSupport::Use<Instrument>("DdInstrument");
        TestSupport::Use<Account>("DdAccount");
        TestSupport::Use<Position>("DdPosition");
        TestSupport::Use<Note>("DdNote");
        TestSupport::Use<Viewer>("DdViewer");
        TestSupport::Use<SubViewer>("DdSubViewer");
    }
    static std::shared_ptr<Instrument> MakeInstrument(const char* ticker)
    {
        auto i = Instrument::Create();
        i->Ticker = ticker;
        return i;
    }
    DragDropTest()
    {
        a1->Number = "A1";
        resolver.instruments = {{"RIZ6", riz6}, {"SiZ6", siz6}};
        resolver.accounts = {{"A1", a1}};
        Visual::SetDropResolver(&resolver);
    }
    ~DragDropTest() override { Visual::SetDropResolver(nullptr); }

    static std::string Drag(Visual::DragPrc& drag, const std::vector<Core::IBizObjPtr>& objects)
    {
        Core::ProcessCall call(objects.front()->GetClassName(), objects, objects.front(), 0);
        std::vector<std::string> messages;
        EXPECT_TRUE(drag.Run(call, nullptr, messages));
        EXPECT_TRUE(messages.empty());
        return drag.DragData.Get();
    }
    static void Drop(Visual::DropPrc& drop, const Core::IBizObjPtr& target, const std::string& payload)
    {
        drop.DragData = payload;
        Core::ProcessCall call(target->GetClassName(), {target}, nullptr, 0);
        std::vector<std::string> messages;
        EXPECT_TRUE(drop.Run(call, nullptr, messages));
    }
    static std::shared_ptr<Visual::DropInstrumentPrc> DropOn(const char* path, const char* accountPath = "")
    {
        auto drop = Visual::DropInstrumentPrc::Create();
        drop->InstrumentPath = path;
        drop->AccountPath = accountPath;
        drop->SetObjectClassInfo(&Core::Meta::ClassInfo<Viewer>::Instance());
        return drop;
    }
};

TEST_F(DragDropTest, PayloadsAsTheDragProcessWritesThem)
{
    auto position = Position::Create();
    position->Ticker = "RIZ6";
    position->Shares = 3;
    position->OpenPrice = 75.5;
    position->AccountLink.Set(a1);
    auto drag = Visual::DragPrc::Create();
    EXPECT_TRUE(drag->IsHidden.Get());
    drag->PricePath = "OpenPrice";
    drag->SharesPath = "Shares";
    drag->AccountPath = "Account";
    EXPECT_EQ(Drag(*drag, {position}),
              std::string(kHeader) +
                  "<DragData><Item Ticker=\"RIZ6\" Shares=\"3.0\" Price=\"75.5\" Account=\"A1\"/></DragData>");

    auto plain = Visual::DragPrc::Create();
    EXPECT_EQ(Drag(*plain, {riz6, siz6}),
              std::string(kHeader) +
                  "<DragData><Item Ticker=\"RIZ6\" Shares=\"0.0\" Price=\"0.0\" Account=\"\"/>"
                  "<Item Ticker=\"SiZ6\" Shares=\"0.0\" Price=\"0.0\" Account=\"\"/></DragData>");

    // A ticker through a link, a price along a path, odd numbers and escaping.
    auto odd = Position::Create();
    riz6->Last = 1e-05;
    odd->Symbol.Set(riz6);
    odd->Shares = -2;
    auto viaLink = Visual::DragPrc::Create();
    viaLink->TickerPath = "Symbol";
    viaLink->PricePath = "Symbol.Last";
    EXPECT_EQ(Drag(*viaLink, {odd}),
              std::string(kHeader) +
                  "<DragData><Item Ticker=\"RIZ6\" Shares=\"-2.0\" Price=\"1e-05\" Account=\"\"/></DragData>");
    auto quoted = MakeInstrument("A&B \"1\"");
    EXPECT_EQ(Drag(*plain, {quoted}),
              std::string(kHeader) +
                  "<DragData><Item Ticker=\"A&amp;B &quot;1&quot;\" "
                  "Shares=\"0.0\" Price=\"0.0\" Account=\"\"/></DragData>");
}

TEST_F(DragDropTest, AnObjectWithoutATickerFailsAndLeavesNoItemsBehind)
{
    auto drag = Visual::DragPrc::Create();
    const std::string before = Drag(*drag, {riz6});
    auto note = Note::Create();
    Core::ProcessCall call("DdNote", {riz6, note}, riz6, 0);
    std::vector<std::string> messages;
    EXPECT_QV_THROW(drag->Run(call, nullptr, messages), "Instrument not found in object 'DdNote'");
    EXPECT_EQ(drag->DragData.Get(), before);
    EXPECT_EQ(Drag(*drag, {siz6}),
              std::string(kHeader) +
                  "<DragData><Item Ticker=\"SiZ6\" Shares=\"0.0\" Price=\"0.0\" Account=\"\"/></DragData>");

    auto empty = Position::Create();  // a ticker link that holds nothing
    drag->TickerPath = "Symbol";
    Core::ProcessCall emptyCall("DdPosition", {empty}, empty, 0);
    EXPECT_QV_THROW(drag->Run(emptyCall, nullptr, messages), "Instrument not found in object 'DdPosition'");
}

TEST_F(DragDropTest, DropWritesTheInstrumentAndAccountIntoTheTarget)
{
    auto viewer = Viewer::Create();
    Drop(*DropOn("Ticker", "AccountNumber"), viewer,
         "<DragData><Item Ticker=\"SiZ6\" Shares=\"x\" Account=\"A1\"/></DragData>");
    EXPECT_EQ(viewer->Ticker.Get(), "SiZ6");
    EXPECT_EQ(viewer->AccountNumber.Get(), "A1");

    Drop(*DropOn("BaseInstrument", "Account"), viewer,
         "\xEF\xBB\xBF<DragData><!-- c --><Other/><Item Ticker=\"RIZ6\" Account=\"\"/></DragData>");
    EXPECT_EQ(viewer->BaseInstrument.Get(), riz6);
    EXPECT_EQ(viewer->AccountLink.Get(), nullptr);  // an empty account number names none

    Drop(*DropOn("BaseInstrument", "Account"), viewer, "<DragData><Item Ticker=\"RIZ6\" Account=\"A1\"/></DragData>");
    EXPECT_EQ(viewer->AccountLink.Get(), a1);
}

TEST_F(DragDropTest, ItemsReadSharesAndPriceOnlyFromWholeNumbers)
{
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {{"3.0", 3}, {" 75.5 ", 75.5}, {"1e-05", 1e-05}, {"12x", 0}, {"", 0}, {"abc", 0}, {"-2", -2}};
    auto drop = DropOn("Ticker");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        drop->DragData = std::string("<DragData><Item Ticker=\"RIZ6\" Shares=\"") + c.text + "\" Price=\"" + c.text +
            "\"/></DragData>";
        auto items = drop->ReadItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].shares, c.value);
        EXPECT_EQ(items[0].price, c.value);
        EXPECT_EQ(items[0].instrument, riz6);
        EXPECT_EQ(items[0].account, nullptr);
    }
}

TEST_F(DragDropTest, ADropOfSeveralItemsIsAllOrNothing)
{
    auto viewer = Viewer::Create();
    viewer->Ticker = "before";
    auto drop = DropOn("Ticker");
    struct Case {
        const char* payload;
        const char* error;
    };
    const Case cases[] = {
        {"<DragData><Item Ticker=\"RIZ6\"/><Item Ticker=\"GAZP\"/></DragData>", "Instrument 'GAZP' not found"},
        {"<DragData><Item Ticker=\"RIZ6\"/><Item Shares=\"1\"/></DragData>", "No such node (<xmlattr>.Ticker)"},
        {"<Other><Item Ticker=\"RIZ6\"/></Other>", "No such node (DragData)"},
        {"<DragData><Item Ticker=\"RIZ6\"", "<unspecified file>(1): expected >"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        drop->DragData = c.payload;
        Core::ProcessCall call("DdViewer", {viewer}, nullptr, 0);
        std::vector<std::string> messages;
        try {
            drop->Run(call, nullptr, messages);
            ADD_FAILURE() << "no error";
        } catch (const Core::QVExcept& e) {
            EXPECT_EQ(TestSupport::MessageOf(e), c.error);
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.error).size()), c.error) << e.what();
        }
        EXPECT_EQ(viewer->Ticker.Get(), "before");
    }
    // A payload nested beyond reason is refused before it is parsed.
    std::string deep = "<DragData>";
    for (int i = 0; i < 100000; ++i)
        deep += "<Item Ticker=\"RIZ6\">";
    drop->DragData = deep;
    EXPECT_QV_THROW(drop->ReadItems(), "Drag data nested too deeply");
    // No item at all: nothing to do.
    Drop(*drop, viewer, "<DragData/>");
    EXPECT_EQ(viewer->Ticker.Get(), "before");
}

TEST_F(DragDropTest, DropRefusesWrongTargetsAndPaths)
{
    const std::string payload = "<DragData><Item Ticker=\"RIZ6\" Account=\"A1\"/></DragData>";
    auto run = [&](Visual::DropPrc& drop, const Core::IBizObjPtr& target) {
        drop.DragData = payload;
        Core::ProcessCall call(target->GetClassName(), {target}, nullptr, 0);
        std::vector<std::string> messages;
        drop.Run(call, nullptr, messages);
    };
    auto viewer = Viewer::Create();
    EXPECT_QV_THROW(run(*DropOn("Level"), viewer), "InstrumentPath 'Level' set to unsupported type 'vtDouble'");
    EXPECT_QV_THROW(run(*DropOn("Ticker", "Level"), viewer), "AccountPath 'Level' set to unsupported type 'vtDouble'");
    EXPECT_QV_THROW(run(*DropOn("Account"), viewer), "InstrumentPath 'Account' can't hold an object of 'DdInstrument'");
    EXPECT_QV_THROW(run(*DropOn("Ticker"), SubViewer::Create()),
                    "DropInstrumentPrc registered on 'DdViewer', executed on 'DdSubViewer'");
    EXPECT_EQ(viewer->Ticker.Get(), "");
    EXPECT_QV_THROW(DropOn("")->CheckInit(), "InstrumentPath not set");
    DropOn("Ticker")->CheckInit();
    EXPECT_TRUE(DropOn("Ticker")->IsHidden.Get());
}

}  // namespace
