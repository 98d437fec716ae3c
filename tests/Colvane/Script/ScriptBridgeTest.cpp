// The program's windows joined to the script classes: forms read and write
// their object through view.GetBizObj, grids find their window's object, and
// a window that goes leaves its scripts failing cleanly.
#include "Colvane/Grid/GridBhv.h"
#include "Colvane/Script/HostRegistry.h"
#include "tests/Colvane/Script/WindowFixture.h"

namespace ScriptTest {
namespace {

class ScriptBridgeTest : public WindowFixture {};

constexpr const char* kTicketForm = R"(<html><body>
<span id="ticker"></span><span id="mode"></span>
<script>
var order = view.GetBizObj(self);
$('#ticker').text = order.GetAttrValue('Ticker');
$('#mode').text = '' + order.mode;
order.SetAttrValue('Qty', 5);
var same = view.GetBizObj(self) === order;
</script></body></html>)";

TEST_F(ScriptBridgeTest, AFormReadsAndWritesItsObjectThroughTheView)
{
    WriteForm("Ticket.htm", kTicketForm);
    auto order = MakeOrder("ESZ6", 4512.25, 1);
    auto wnd = Show("Ticket.htm", order);

    EXPECT_EQ(Text(*wnd, "#ticker"), "ESZ6");
    EXPECT_EQ(order->Qty.Get(), 5);
    EXPECT_TRUE(wnd->GetView()->Eval("same").AsBool());
    // The window is the script host of its handle while its document is there.
    EXPECT_EQ(Script::HostRegistry::Instance().GetHost(wnd->GetHwnd()).GetBizObj(), order);
    EXPECT_EQ(bridge.Get().HostCount(), 1u);
    EXPECT_EQ(bridge.Get().GetBizObj(wnd->GetView()->Eval("order")), order);
    EXPECT_EQ(bridge.Get().GetBizObj(Platform::Html::Value(3)), nullptr);

    const auto id = wnd->GetHwnd();
    wnd->DestroyWindow();
    EXPECT_EQ(Script::HostRegistry::Instance().FindHost(id), nullptr);
    EXPECT_EQ(bridge.Get().HostCount(), 0u);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ScriptBridgeTest, CreateBizObjGivesAWorkingObjectAndOneSingletonPerWindow)
{
    WriteForm("New.htm", R"(<html><body><script>
var a = view.CreateBizObj('Order');
var b = view.CreateBizObj('Order');
a.SetAttrValue('Ticker', 'NQH7');
</script></body></html>)");
    auto wnd = Show("New.htm", nullptr);
    Platform::Html::View& view = *wnd->GetView();
    EXPECT_EQ(view.Eval("a.mode").AsInt(), Core::bomWork);
    EXPECT_EQ(view.Eval("a.GetAttrValue('Ticker')").AsString(), "NQH7");
    EXPECT_EQ(view.Eval("a.GetAttrValue('OID') != b.GetAttrValue('OID')").AsBool(), true);
    // A window without an object gives its script no object.
    EXPECT_TRUE(view.Eval("view.GetBizObj(self)").IsNullOrUndefined());
}

TEST_F(ScriptBridgeTest, AGridFindsTheObjectOfItsWindow)
{
    Grid::GridBhv::Register(engine.Behaviors());
    WriteForm("Book.htm", R"(<html><body>
<table id="orders" behavior="GridBhv" attrPath="Orders" fixedrows="1">
<tr><th attrPath="Ticker"></th><th attrPath="Qty"></th></tr></table>
</body></html>)");
    auto book = Book::Create();
    book->Orders.AddObject(MakeOrder("ESZ6", 1, 2), true);
    book->Orders.AddObject(MakeOrder("NQH7", 1, 3), true);
    auto wnd = Show("Book.htm", book);
    EXPECT_EQ(Doc(*wnd).SelectAll("#orders tr").size(), 3u);
    book->Orders.AddObject(MakeOrder("GCG7", 1, 1));
    Drain();
    EXPECT_EQ(Doc(*wnd).SelectAll("#orders tr").size(), 4u);
}

TEST_F(ScriptBridgeTest, AWindowClosedWhileItsScriptHoldsTheObjectFailsCleanly)
{
    WriteForm("Ticket.htm", kTicketForm);
    auto order = MakeOrder("ESZ6", 4512.25, 1);
    auto wnd = Show("Ticket.htm", order);
    Platform::Html::View* view = wnd->GetView();
    const auto id = wnd->GetHwnd();

    // Closed (as a packet handler or a process would) while a script of its
    // own still runs: the object it holds stays whole, the window's methods
    // are gone with a plain script error.
    wnd->DestroyWindow();
    EXPECT_EQ(view->Eval("order.GetAttrValue('Ticker')").AsString(), "ESZ6");
    view->Eval("order.SetAttrValue('Qty', 7)");
    EXPECT_EQ(order->Qty.Get(), 7);
    EXPECT_EQ(ErrorIn(*view, "view.GetBizObj(self)"), "view.GetBizObj is not handled");
    EXPECT_EQ(Script::HostRegistry::Instance().FindHost(id), nullptr);

    // The document goes after that work; the object outlives it untouched.
    Drain();
    wnd.reset();
    engine.GetMachine().CollectGarbage();
    EXPECT_EQ(order.use_count(), 1);
    EXPECT_EQ(order->Ticker.Get(), "ESZ6");
}

}  // namespace
}  // namespace ScriptTest
