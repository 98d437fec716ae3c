#include "Colvane/Script/QVBizObj.h"

#include "Colvane/Script/QVAttr.h"
#include "Colvane/Script/ScriptServices.h"
#include "tests/Colvane/Script/ScriptFixture.h"

using namespace ScriptTest;
using Platform::Html::Value;

namespace {

const char* kBizObjForm = R"(<html><body><button id="go">Go</button>
<script>var order = view.GetBizObj();</script></body></html>)";

class QVBizObjTest : public ScriptFixture {
protected:
    QVBizObjTest()
    {
        order->Book.SetObject(book, true);
        book->Name.Set("Main", true);
        refresh = AddProcess<CountPrc, Order>("Refresh");
        refresh->available = true;
        Open(order, kBizObjForm);
    }
    std::shared_ptr<Book> book = Book::Create();
    std::shared_ptr<Order> order = MakeOrder("ESZ6", 4500.25, 2);
    std::shared_ptr<CountPrc> refresh;
};

TEST_F(QVBizObjTest, GetAttrKeepsOneObjectPerText)
{
    EXPECT_EQ(Eval("order.GetAttr('Ticker') === order.GetAttr('Ticker')"), Value(true));
    EXPECT_EQ(Eval("order.GetAttr('Ticker') === order.GetAttr('ticker')"), Value(false));
    EXPECT_EQ(Eval("order.GetAttr('Book.Name').value"), Value("Main"));
}

TEST_F(QVBizObjTest, ValuesAreReadAndWrittenByPath)
{
    EXPECT_EQ(Eval("order.GetAttrValue('Price')"), Value(4500.25));
    EXPECT_EQ(Eval("order.GetAttrValue('Price', '%.1f')"), Value("4500.2"));
    Eval("order.SetAttrValue('Qty', 5)");
    EXPECT_EQ(order->Qty.Get(), 5);
    Eval("order.SetAttrValue('Book.Name', 'Hedge')");
    EXPECT_EQ(book->Name.Get(), "Hedge");
    order->Book.SetObject(nullptr, true);
    EXPECT_EQ(Eval("order.GetAttrValue('Book.Name', '')"), Value(""));
    EXPECT_TRUE(Eval("order.GetAttrValue('Book.Name')").IsNull());
}

TEST_F(QVBizObjTest, RunProcessOnTheObjectAndOnAClass)
{
    Eval("order.RunProcess('Refresh')");
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].target, order);
    ASSERT_EQ(Runs()[0].selection.size(), 1u);
    EXPECT_EQ(Runs()[0].selection[0], order);

    Eval("QVBizObj.RunProcess('Order', 'Refresh', $('#go'))");
    ASSERT_EQ(Runs().size(), 2u);
    EXPECT_NE(Runs()[1].target, order);  // a new object of the class
    EXPECT_EQ(Runs()[1].target->GetClassName(), "Order");
    EXPECT_EQ(Runs()[1].window, 7);  // the element's window

    // An element that is in no window gives no owner.
    Eval("var loose = document.createElement('span'); order.RunProcess('Refresh', loose)");
    EXPECT_EQ(Runs().back().window, 0);
    // The call's text, as a grid gives the clicked column's path.
    EXPECT_EQ(Runs().back().text, "");
    Eval("order.RunProcess('Refresh', $('#go'), 'SellVolume')");
    EXPECT_EQ(Runs().back().text, "SellVolume");
    EXPECT_EQ(Runs().back().window, 7);
    Eval("order.RunProcess('Refresh', null, 'Price')");
    EXPECT_EQ(Runs().back().text, "Price");
    EXPECT_EQ(Runs().back().selection[0], order);

    refresh->available = false;
    EXPECT_TRUE(Eval("order.RunProcess('Refresh')").IsNull());
    EXPECT_EQ(Runs().size(), 5u);
    EXPECT_EQ(Stripped(ErrorOf("order.RunProcess('Nope')")), "Process 'Nope' not registered on object 'Order'");
    EXPECT_EQ(Stripped(ErrorOf("QVBizObj.RunProcess('Nope', 'Refresh')")), "Class name='Nope' not found.");
}

TEST_F(QVBizObjTest, RunProcessWithoutCheckRunsAnUnavailableProcess)
{
    refresh->available = false;
    Eval("order.RunProcessWithoutCheck('Refresh')");
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(ErrorOf("QVBizObj.RunProcessWithoutCheck('Refresh')"),
              "RunProcessWithoutCheck available only for obj instance e.q view.GetBizObj(this).RunProcess(...);");
}

TEST_F(QVBizObjTest, ModeFollowsTheObject)
{
    EXPECT_EQ(Eval("order.mode"), Value(0));
    Eval("order.mode = QVBizObj.bomWork");
    EXPECT_EQ(order->GetMode(), Core::bomWork);
    Eval("order.mode = QVBizObj.bomWork");
    EXPECT_EQ(order->modeChanges, 1);
    Eval("order.mode = 'edit'");
    EXPECT_EQ(order->GetMode(), Core::bomCreated);
}

TEST_F(QVBizObjTest, ClassQueriesAndArgumentErrors)
{
    EXPECT_EQ(Eval("order.IsSingleton()"), Value(false));
    EXPECT_EQ(Eval("QVBizObj.IsSingleton('Book')"), Value(false));
    EXPECT_EQ(ErrorOf("QVBizObj.IsSingleton()"), "parameter 0, expecting string");
    // A quiet member raises nothing for a wrong argument either.
    EXPECT_TRUE(Eval("order.GetAttr(5)").IsUndefined());
    // Descriptions are quiet: an unknown class gives undefined.
    EXPECT_TRUE(Eval("order.GetProcessDescription('Nope', 'Refresh')").IsUndefined());
    EXPECT_TRUE(Eval("order.GetAttrDescription('Nope', 'Ticker')").IsUndefined());
    EXPECT_EQ(Eval("order.GetAttrDescription('Order', 'Book.Name')"), Value(""));
    // A script object of another class is no holder.
    EXPECT_EQ(ErrorOf("var a = order.GetAttr('Qty'); QVBizObj.prototype.GetAttr.call(a, 'Qty')"),
              "Object must be provided!");
}

TEST_F(QVBizObjTest, AGoneObjectFailsTheMembersThatNeedIt)
{
    auto temp = MakeOrder("TMP");
    Eval("var weak; var keep = function(o) { weak = o.GetAttr('Ticker').Obj; };");
    {
        Value strong =
            Script::IQVBizObj::ToScriptObject(engine.GetMachine(), std::make_unique<Script::QVBizObjStrong>(temp));
        windows.back()->view.CallFunction("keep", {strong});
    }
    EXPECT_EQ(Eval("weak.GetAttrValue('Ticker')"), Value("TMP"));
    temp.reset();
    engine.GetMachine().CollectGarbage();
    for (const char* code :
         {"weak.mode", "weak.RunProcess('Refresh')", "weak.IsSingleton()", "weak.GetAttrValue('Ticker', '')"})
        EXPECT_EQ(Stripped(ErrorOf(code)), "The object of this QVBizObj no longer exists") << code;
    EXPECT_TRUE(Eval("weak.GetAttrValue('Ticker')").IsNull());
}

// A weak holder's object whose last owner lets go while the holder is busy
// with it: the call ends on an object that still exists.
TEST_F(QVBizObjTest, AWeakHoldersObjectDyingDuringItsOwnCallIsKeptToTheEnd)
{
    auto temp = MakeOrder("TMP");
    std::weak_ptr<Order> watch = temp;
    Eval(R"(var strong, weak, armed = false;
function dropIt() { if (armed) strong = null; }
$("#go").dropIt = dropIt;
var keep = function(o) {
  strong = o; weak = o.GetAttr('Ticker').Obj;
  strong.SubscribeOnAttr('Ticker', $("#go"), dropIt);
};)");
    {
        Value holder =
            Script::IQVBizObj::ToScriptObject(engine.GetMachine(), std::make_unique<Script::QVBizObjStrong>(temp));
        windows.back()->view.CallFunction("keep", {holder});
    }
    temp.reset();
    ASSERT_FALSE(watch.expired());
    // Setting the value tells the subscriber, which drops the only strong holder.
    Eval("armed = true; weak.SetAttrValue('Ticker', 'NEW')");
    EXPECT_TRUE(watch.expired());
    engine.GetMachine().CollectGarbage();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(Stripped(ErrorOf("weak.mode")), "The object of this QVBizObj no longer exists");
    EXPECT_TRUE(Eval("weak.GetAttrValue('Ticker')").IsNull());
}

// A process that calls back into the form's script, which runs it again:
// the nesting ends with an error, not with the stack.
class EchoPrc : public Core::BizObjImpl<EchoPrc, Core::IProcess> {
public:
    static std::function<void()>& Hook()
    {
        static std::function<void()> hook;
        return hook;
    }
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override
    {
        if (Hook())
            Hook()();
        return true;
    }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override { return call.GetTarget(); }
    bool IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>&) override { return true; }
    void CheckInit() override {}
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override { return Core::MakeVisualAction("NoAction"); }
};

TEST_F(QVBizObjTest, AProcessRunningTheScriptThatRunsItAgainEndsWithAnError)
{
    TestSupport::Use<EchoPrc>("EchoPrc", 0);
    AddProcess<EchoPrc, Order>("Echo");
    int depth = 0;
    EchoPrc::Hook() = [&] {
        ++depth;
        windows.back()->view.Eval("order.RunProcess('Echo')");
    };
    ErrorOf("order.RunProcess('Echo')");  // raised or shown: either way it ends
    EchoPrc::Hook() = nullptr;
    EXPECT_GT(depth, 10);
    EXPECT_EQ(Eval("order.GetAttrValue('Ticker')"), Value("ESZ6"));  // the machine still works
}

TEST_F(QVBizObjTest, TheFinalizerReleasesTheObject)
{
    auto temp = MakeOrder("TMP");
    {
        Value v =
            Script::IQVBizObj::ToScriptObject(engine.GetMachine(), std::make_unique<Script::QVBizObjStrong>(temp));
        EXPECT_EQ(temp.use_count(), 2);
    }
    engine.GetMachine().CollectGarbage();
    EXPECT_EQ(temp.use_count(), 1);
}

}  // namespace

namespace {

// A date the form's own script makes is a date for the attribute, by either
// way of writing it, and comes back as the same moment.
TEST_F(QVBizObjTest, AFormsOwnDateIsStoredAsADate)
{
    namespace pt = boost::posix_time;
    const pt::ptime moment(boost::gregorian::date(2026, 3, 20), pt::hours(9) + pt::minutes(30) + pt::milliseconds(250));
    EXPECT_EQ(ErrorOf("order.SetAttrValue('Placed', new Date(Date.UTC(2026, 2, 20, 9, 30, 0, 250)))"), "no error");
    EXPECT_EQ(order->Placed.Get(), moment);
    order->Placed.Set(pt::ptime(), true);
    EXPECT_EQ(ErrorOf("order.GetAttr('Placed').value = new Date(Date.UTC(2026, 2, 20, 9, 30, 0, 250))"), "no error");
    EXPECT_EQ(order->Placed.Get(), moment);
    EXPECT_EQ(Eval("order.GetAttrValue('Placed').getTime() === Date.UTC(2026, 2, 20, 9, 30, 0, 250)"), Value(true));
    // Not a date: refused as before, and the attribute keeps its value.
    EXPECT_EQ(Stripped(ErrorOf("order.SetAttrValue('Placed', {getTime: function () { return 0; }})")),
              "Wrong type: must be T_DATE");
    EXPECT_EQ(Stripped(ErrorOf("order.SetAttrValue('Placed', new Date(NaN))")), "Wrong type: must be T_DATE");
    EXPECT_EQ(order->Placed.Get(), moment);
}

}  // namespace
