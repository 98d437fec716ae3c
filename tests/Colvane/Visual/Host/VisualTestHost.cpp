// A small program that shows the program's own windows through the browser
// display, for the browser tests: a desk window whose buttons run a process
// with a form action (an order ticket) and ask a question. Prints "URL <url>"
// once the display listens, then runs until its standard input ends.
//
//   visual_test_host --forms DIR

#include "Colvane/Visual/MessageListBhv.h"
#include "Colvane/Visual/ScriptBridge.h"
#include "Colvane/Visual/SciterTitle.h"
#include "Colvane/Visual/SciterWnd.h"
#include "Colvane/Visual/UiContext.h"
#include "Colvane/Visual/WindowUiHost.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/VisualActions.h"
#include "CoreObjLib/ProcessCall.h"
#include "tests/Support/BrowserHost.h"
#include "tests/Colvane/Support/FakeScriptBridge.h"
#include "tests/Colvane/Support/FormWindows.h"
#include "Platform/Html/Document.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/Script/Machine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"

using namespace Platform;

namespace {

class Order : public Core::BizObjImpl<Order, Core::BizObj> {
public:
    Core::StringAttr<Order, 0> Ticker;
    Core::DoubleAttr<Order, 1> Price;
    Core::IntAttr<Order, 2> Qty;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, Price);
        COLVANE_ATTR(d, Qty);
    }
};

// Saves the order: the desk shows what was saved.
class SaveOrderPrc : public Core::BizObjImpl<SaveOrderPrc, Core::IProcess> {
public:
    std::shared_ptr<Order> order;
    std::function<void(const std::string&)> report;
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override
    {
        std::string price;
        Core::AttrConverter::AttrToString(&order->Price, price);
        report("Saved " + order->Ticker.Get() + " @ " + price + " x " + std::to_string(order->Qty.Get()));
        return true;
    }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return order; }
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override
    {
        return Core::MakeVisualAction("ShowFormAction");
    }
};

// Business objects reach the forms' scripts as objects with GetAttrValue and SetAttrValue.
using Bridge = ColvaneTest::FakeScriptBridge;

// The desk: its buttons call the program through two methods of `view`.
class Desk final : public ColvaneTest::DeskWindow {
public:
    using DeskWindow::DeskWindow;
    std::function<void(const std::string&)> onCall;
    std::vector<std::string> ViewMethodNames() const override
    {
        auto names = SciterWnd::ViewMethodNames();
        names.insert(names.end(), {"EditOrder", "CancelAll"});
        return names;
    }

protected:
    bool HandleViewMethod(const std::string& name, const std::vector<Html::Value>& args, Html::Value& result) override
    {
        if (name != "EditOrder" && name != "CancelAll")
            return SciterWnd::HandleViewMethod(name, args, result);
        onCall(name);
        return true;
    }
};

constexpr const char* kDeskForm = R"(<html><head><title>Colvane</title></head><body>
<div class="toolbar"><button id="edit">Edit order&#8230;</button><button id="cancelAll" class="sell">Cancel all&#8230;</button>
<span id="result" class="muted">Ready</span></div>
<script>
$('#edit').addEventListener('click', function () { view.EditOrder(); });
$('#cancelAll').addEventListener('click', function () { view.CancelAll(); });
</script></body></html>)";

constexpr const char* kOrderForm = R"(<html><head><title>Order [Ticker]</title></head><body class="dialog">
<div class="form-grid">
  <label>Instrument</label><span id="ticker"></span>
  <label for="price">Limit price</label><input id="price" type="text">
  <label for="qty">Quantity</label><input id="qty" type="text">
</div>
<div class="buttons">
  <button name="OK" role="default-button" class="default">OK</button>
  <button name="CANCEL" role="cancel-button">Cancel</button>
</div>
<script>
var order = view.GetBizObj(self);
$('#ticker').text = order.GetAttrValue('Ticker');
$('#price').value = order.GetAttrValue('Price');
$('#qty').value = order.GetAttrValue('Qty');
$('#price').addEventListener('input', function () { order.SetAttrValue('Price', $('#price').value); });
$('#qty').addEventListener('input', function () { order.SetAttrValue('Qty', $('#qty').value); });
</script></body></html>)";

}  // namespace

int main(int argc, char** argv)
{
    const TestHost::Options options(argc, argv);
    // The program's common forms and this host's own, in a folder of its own.
    const TestHost::FormsFolder folder(options.Forms(), {{"Test/Desk.htm", kDeskForm}, {"Test/Order.htm", kOrderForm}});

    Core::Meta::RegisterProgramClasses();
    Core::Meta::ClassInfo<Order>::Instance().Register("Order", false, 666);
    Core::Meta::ClassInfo<SaveOrderPrc>::Instance().Register("SaveOrderPrc", false, 666);
    Core::Meta::BizObjFactory::Instance().InitializeClasses();

    Ui::UiLoop loop;
    Ui::WindowManager windows(loop);
    Html::Engine engine(loop);
    engine.SetFormsFolder(folder.Path());
    Visual::RegisterVisualBehaviors(engine);
    Bridge bridge(engine);
    Visual::SetScriptBridge(&bridge);
    Visual::WindowUiHost host;
    Visual::SetUiHost(&host);
    {
        Visual::ScopedUiContext context({&loop, &windows, &engine});
        auto order = Order::Create();
        order->Ticker.Set("ESZ6", true);
        order->Price.Set(4500.25, true);
        order->Qty.Set(1, true);
        auto save = SaveOrderPrc::Create();
        save->Name = "Edit order";
        save->ScreenName = "Edit order";
        save->SetObjectClassInfo(&Core::Meta::ClassInfo<Order>::Instance());
        save->order = order;
        std::static_pointer_cast<Visual::ShowFormAction>(save->GetVisualAction())->Form = "Test/Order.htm";

        Desk desk(nullptr, "Test/Desk.htm", nullptr);
        auto result = [&](const std::string& text) { desk.GetView()->GetDocument().Select("#result").SetText(text); };
        save->report = result;
        desk.onCall = [&](const std::string& name) {
            loop.Post([&, name] {
                const auto owner = static_cast<std::int32_t>(desk.GetHwnd());
                if (name == "EditOrder") {
                    result("Editing");
                    Core::ProcessCall call("Order", {}, order, owner);
                    call.Execute(save);
                    if (desk.GetView()->GetDocument().Select("#result").Text() == "Editing")
                        result("Not saved");
                } else {
                    const bool yes = Visual::AskQuestion(owner, "Cancel all orders of ESZ6?",
                                                         {"3 working orders will be cancelled."});
                    result(yes ? "All orders cancelled" : "Orders kept");
                }
            });
        };
        desk.CreateFrame(0, 0, 0, Ui::Rect::FromSize(0, 0, 1920, 1040));
        windows.SetTitle(desk.GetHwnd(), desk.GetTitle().GetTitle());
        windows.Activate(desk.GetHwnd());
        TestHost::Serve(loop, windows, engine);
        desk.DestroyWindow();
    }
    Visual::SetUiHost(nullptr);
    Visual::SetScriptBridge(nullptr);
    TestHost::Exit();
}
