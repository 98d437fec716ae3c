#include "Colvane/Script/QVAttr.h"

#include "tests/Colvane/Script/ScriptFixture.h"

using namespace ScriptTest;
using Platform::Html::Value;

namespace {

// Each element logs what its handler received into window.calls.
const char* kForm = R"(<html><body>
<span id="a"></span><span id="b"></span><span id="c"></span>
<script>
var calls = [];
var book = view.GetBizObj();
function log(id) {
  return function(attr, kind, item) {
    var what = kind === undefined ? "" : (":" + kind + ":" +
      (kind === 2 ? item.GetAttrValue("Ticker") : (item === undefined ? "undefined" : item)));
    calls.push(id + what);
  };
}
$("#a").OnAttrChanged = log("a");
$("#b").OnAttrChanged = log("b");
$("#c").Custom = log("c");
function take() { var c = calls.join(","); calls = []; return c; }
</script></body></html>)";

class QVAttrTest : public ScriptFixture {
protected:
    QVAttrTest()
    {
        book->Name.Set("Main", true);
        for (const char* t : {"ESZ6", "NQH7", "CLF7"})
            book->Orders.AddObject(MakeOrder(t, 1.5, 3), true);
        Open(book, kForm);
    }
    std::string Take() { return Eval("take()").AsString(); }

    std::shared_ptr<Book> book = Book::Create();
};

TEST_F(QVAttrTest, PropertiesByType)
{
    Eval("var o = book.GetAttr('Orders').AssocObjects[0];");
    EXPECT_EQ(Eval("o.GetAttr('Qty').value"), Value(3));
    EXPECT_EQ(Eval("o.GetAttr('Book').value.GetAttrValue('Name')"), Value("Main"));
    EXPECT_EQ(Eval("o.GetAttr('Side').SelectValues.join('|')"), Value("Buy|Sell"));
    EXPECT_EQ(Eval("book.GetAttr('Orders').size"), Value(3));
    EXPECT_EQ(Eval("book.GetAttr('Orders').AssocClassName"), Value("Order"));
    EXPECT_EQ(Eval("o.GetAttr('Book').AssocClassName"), Value("Book"));
    EXPECT_EQ(Eval("o.GetAttr('Price').GetStringValue('%.2f')"), Value("1.50"));
    EXPECT_EQ(Eval("o.GetAttr('Price').GetStringValue()"), Value("1.5"));
    EXPECT_EQ(Eval("o.GetAttr('Ticker').readonly"), Value(false));
    EXPECT_EQ(Eval("o.GetAttr('OID').readonly"), Value(true));
    EXPECT_EQ(Eval("QVAttr.ctOne2ManyAssocCleared"), Value(4));

    auto order = std::static_pointer_cast<Order>(book->Orders.GetObjectAt(0));
    order->Curve.Set({1, 2, 3, 4, 5}, true);
    EXPECT_EQ(Eval("o.GetAttr('Curve').size"), Value(5));
    Eval("o.GetAttr('Ticker').value = 'GCG7'");
    EXPECT_EQ(order->Ticker.Get(), "GCG7");
}

TEST_F(QVAttrTest, TypeMismatchesRaiseTheirTexts)
{
    Eval("var o = book.GetAttr('Orders').AssocObjects[0];");
    EXPECT_EQ(Stripped(ErrorOf("o.GetAttr('Ticker').SelectValues")),
              "'SelectValues' available only for vtSelectAttr attributes");
    EXPECT_EQ(Stripped(ErrorOf("o.GetAttr('Ticker').size")),
              "'size' available only for vtOne2ManyAssoc && vtDoubleVector attributes");
    EXPECT_EQ(Stripped(ErrorOf("o.GetAttr('Qty').AssocObjects")),
              "'AssocObjects' available only for vtOne2ManyAssoc attributes");
    EXPECT_EQ(Stripped(ErrorOf("o.GetAttr('Qty').AssocClassName")),
              "'AssocClassName' available only for vtOne2OneAssoc & vtOne2ManyAssoc attributes");
    // A quiet member gives null for a failure of its own.
    EXPECT_EQ(Eval("o.GetAttr('Placed').GetStringValue('%Q')"), Value(""));
}

TEST_F(QVAttrTest, SubscribersFollowPlainChangesInOrder)
{
    Eval("book.SubscribeOnAttr('Name', $('#a')); book.SubscribeOnAttr('Name', $('#b'));");
    EXPECT_EQ(Take(), "a,b");  // each is called once at once
    book->Name.Set("Hedge");
    EXPECT_EQ(Take(), "a,b");
    Eval("book.UnSubscribeFromAttr('Name', $('#a'))");
    book->Name.Set("Spread");
    EXPECT_EQ(Take(), "b");
    // A named function replaces OnAttrChanged.
    Eval("book.SubscribeOnAttr('Name', $('#c'), function Custom() {})");
    EXPECT_EQ(Take(), "c");
}

TEST_F(QVAttrTest, CollectionChangesCarryKindAndItem)
{
    Eval("book.SubscribeOnAttr('Orders', $('#a'))");
    EXPECT_EQ(Take(), "");  // collections are not called at once
    auto added = MakeOrder("ZNH7");
    book->Orders.AddObject(added);
    EXPECT_EQ(Take(), "a:2:ZNH7");
    book->Orders.DeleteObject(added);
    EXPECT_EQ(Take(), "a:3:" + added->GetOID().ToString());
    book->Orders.Clear();
    EXPECT_EQ(Take(), "a:4:undefined");
}

// A subscriber asking for one call a turn hears of a burst once, after it,
// with the attribute alone; one beside it still hears of every change.
TEST_F(QVAttrTest, APerTurnSubscriberIsCalledOnceAfterATurnOfChanges)
{
    Eval("book.SubscribeOnAttr('Orders', $('#a'), null, true); book.SubscribeOnAttr('Orders', $('#b'));");
    auto first = MakeOrder("ZNH7");
    book->Orders.AddObject(first);
    book->Orders.AddObject(MakeOrder("ZBH7"));
    book->Orders.DeleteObject(first);
    EXPECT_EQ(Take(), "b:2:ZNH7,b:2:ZBH7,b:3:" + first->GetOID().ToString());
    loop.RunPending();
    EXPECT_EQ(Take(), "a");
    loop.RunPending();
    EXPECT_EQ(Take(), "");  // nothing changed since
    book->Orders.Clear();
    loop.RunPending();
    EXPECT_EQ(Take(), "b:4:undefined,a");
}

// What leaves before the turn ends is not called after it: the subscriber
// that unsubscribed, and every subscriber of an attribute object that ended.
TEST_F(QVAttrTest, APerTurnCallOwedToWhatLeftIsNotMade)
{
    Eval("book.SubscribeOnAttr('Orders', $('#a'), null, true); book.SubscribeOnAttr('Orders', $('#b'), null, true);");
    book->Orders.AddObject(MakeOrder("ZNH7"));
    Eval("book.UnSubscribeFromAttr('Orders', $('#a'))");
    loop.RunPending();
    EXPECT_EQ(Take(), "b");
    book->Orders.AddObject(MakeOrder("ZBH7"));
    Eval("book.UnSubscribeFromAttr('Orders', $('#b'))");  // the last: the attribute object ends
    loop.RunPending();
    EXPECT_EQ(Take(), "");
}

TEST_F(QVAttrTest, ADetachedElementIsDroppedAloneOnTheNextChange)
{
    Eval("book.SubscribeOnAttr('Name', $('#a')); book.SubscribeOnAttr('Name', $('#b')); take();");
    Platform::Html::Element a = Select("#a");
    a.Detach();
    book->Name.Set("Hedge");
    EXPECT_EQ(Take(), "b");
    Script::IQVBizObj& holder = Script::IQVBizObj::FromScriptObject(engine.GetMachine(), Eval("book"));
    ASSERT_NE(holder.FindAttrEntry("Name"), nullptr);
    EXPECT_EQ(holder.FindAttrEntry("Name")->Subscribers().size(), 1u);
    EXPECT_TRUE(holder.FindAttrEntry("Name")->IsConnected());
    Select("#b").Detach();
    book->Name.Set("Flat");
    EXPECT_FALSE(holder.FindAttrEntry("Name")->IsConnected());
}

// A handler that rearranges the subscribers while it is being called: the
// ones it removed or detached are not called, the one it added is called
// once at once and from the next change on.
TEST_F(QVAttrTest, HandlersMayRemoveAndAddSubscribersWhileCalled)
{
    Eval(R"(var armed = false;
$("#a").OnAttrChanged = function(attr) {
  calls.push("a");
  if (!armed) return;
  armed = false;
  book.UnSubscribeFromAttr('Name', $("#a"));
  $("#b").detach();
  book.SubscribeOnAttr('Name', $("#c"), function Custom() {});
};
$("#c").Custom = function(attr) { calls.push("c"); };
book.SubscribeOnAttr('Name', $("#a")); book.SubscribeOnAttr('Name', $("#b")); take(); armed = true;)");
    book->Name.Set("Hedge");
    EXPECT_EQ(Take(), "a,c");
    book->Name.Set("Flat");
    EXPECT_EQ(Take(), "c");
}

// The last subscriber leaving from inside its own handler ends the attribute
// object in the middle of its notification.
TEST_F(QVAttrTest, TheLastSubscriberMayLeaveFromItsOwnHandler)
{
    Eval(R"($("#a").OnAttrChanged = function(attr) {
  calls.push("a:" + attr.value);
  if (attr.value === "Gone") book.UnSubscribeFromAttr('Name', $("#a"));
};
book.SubscribeOnAttr('Name', $("#a")); take();)");
    book->Name.Set("Gone");
    EXPECT_EQ(Take(), "a:Gone");
    book->Name.Set("Again");
    EXPECT_EQ(Take(), "");
    Script::IQVBizObj& holder = Script::IQVBizObj::FromScriptObject(engine.GetMachine(), Eval("book"));
    EXPECT_EQ(holder.FindAttrEntry("Name"), nullptr);
}

TEST_F(QVAttrTest, APathFollowsTheNewTargetOfItsLink)
{
    auto desk = Desk::Create();
    auto other = Book::Create();
    desk->Current.SetObject(book, true);
    windows.clear();
    Open(desk, kForm);
    Eval("var desk = view.GetBizObj(); desk.SubscribeOnAttr('Current.Name', $('#a')); take();");
    desk->Current.SetObject(other);
    EXPECT_EQ(Take(), "a");
    book->Name.Set("Old book");
    EXPECT_EQ(Take(), "");
    other->Name.Set("New book");
    EXPECT_EQ(Take(), "a");
}

TEST_F(QVAttrTest, AKeptAttributeObjectIsDetachedWithItsEntry)
{
    Eval("var kept = book.GetAttr('Name'); book.SubscribeOnAttr('Name', $('#a'));"
         "book.UnSubscribeFromAttr('Name', $('#a'));");
    EXPECT_EQ(ErrorOf("kept.value"), "Attr not set!");
    EXPECT_EQ(ErrorOf("kept.GetStringValue()"), "Attr not set!");
    EXPECT_EQ(Eval("book.GetAttr('Name') === kept"), Value(false));
}

TEST_F(QVAttrTest, ObjHoldsItsOwnerWeakly)
{
    auto order = MakeOrder("ESZ6");
    Eval("var attr;");
    Window& w = *windows.back();
    Value holder =
        Script::IQVBizObj::ToScriptObject(engine.GetMachine(), std::make_unique<Script::QVBizObjStrong>(order));
    Eval("var f = function(o) { attr = o.GetAttr('Ticker'); return attr.Obj.GetAttrValue('Ticker'); }");
    EXPECT_EQ(w.view.CallFunction("f", {holder}), Value("ESZ6"));
    Eval("var weak = attr.Obj;");
    holder = {};
    order.reset();
    engine.GetMachine().CollectGarbage();
    EXPECT_EQ(Stripped(ErrorOf("weak.mode")), "The object of this QVBizObj no longer exists");
}

}  // namespace

namespace {

// The script machine may end while a holder and its attribute objects live:
// its end finalizes them without touching freed engine data.
TEST(QVAttrLifetimeTest, AMachineEndingWithLiveAttributeObjectsFinalizesThem)
{
    UseClasses();
    auto book = Book::Create();
    Platform::Ui::UiLoop loop;
    auto engine = std::make_unique<Platform::Html::Engine>(loop);
    Value kept;
    {
        Window window(*engine, 5, book);
        window.view.LoadHtml("<html><body><span id='a'></span></body></html>");
        kept = window.view.Eval("var k = view.GetBizObj(); k.GetAttr('Name'); k.SubscribeOnAttr('Name', $('#a')); k");
        ASSERT_TRUE(kept.IsObject());
    }
    EXPECT_EQ(book.use_count(), 2);  // the holder still keeps it
    engine.reset();
    EXPECT_EQ(book.use_count(), 1);
    book->Name.Set("after");  // no subscriber is left to call
}

}  // namespace
