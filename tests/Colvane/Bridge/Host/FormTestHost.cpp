// Shows a desk window of the program through the browser display, for the
// browser tests of "QVForm": the desk's script asks for a quantity in a
// dialog and shows what came back. Prints "URL <url>" once the display
// listens, then runs until its standard input ends.
//
//   colvane_form_test_host --forms DIR
#include <string>

#include "tests/Support/BrowserHost.h"
#include "Colvane/Script/ScriptBridge.h"
#include "Colvane/Visual/MessageListBhv.h"
#include "Colvane/Visual/SciterTitle.h"
#include "Colvane/Visual/SciterWnd.h"
#include "Colvane/Visual/UiContext.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "tests/Colvane/Script/ScriptFixture.h"
#include "tests/Colvane/Support/FormWindows.h"

using namespace Platform;

namespace {

constexpr const char* kDeskForm = R"(<html><head><title>Colvane</title></head><body>
<div class="toolbar">
  <span id="ticker"></span>
  <button id="ask">Quantity&#8230;</button>
  <span id="result" class="muted">No quantity yet</span>
</div>
<script>
var order = view.GetBizObj(self);
$('#ticker').text = order.GetAttrValue('Ticker');
$('#ask').addEventListener('click', function () {
  var qty = QVForm.Dialog('Test/Quantity.htm', self, order);
  $('#result').text = qty === null || qty === undefined ? 'Nothing entered' : 'Quantity ' + qty;
});
</script></body></html>)";

constexpr const char* kQuantityForm = R"(<html><head><title>Quantity</title></head><body class="dialog">
<div class="form-grid">
  <label>Instrument</label><span id="instrument"></span>
  <label for="qty">Quantity</label><input id="qty" type="text">
</div>
<div class="buttons">
  <button id="ok" role="default-button" class="default">OK</button>
  <button name="CANCEL" role="cancel-button">Cancel</button>
</div>
<script>
var order = view.GetBizObj(self);
$('#instrument').text = order.GetAttrValue('Ticker');
$('#qty').value = order.GetAttrValue('Qty');
$('#ok').addEventListener('click', function () { view.CloseForm($('#qty').value); });
</script></body></html>)";

}  // namespace

int main(int argc, char** argv)
{
    const TestHost::Options options(argc, argv);
    // The program's common forms and this host's own, in a folder of its own.
    const TestHost::FormsFolder folder(options.Forms(),
                                       {{"Test/Desk.htm", kDeskForm}, {"Test/Quantity.htm", kQuantityForm}});

    ScriptTest::UseClasses();
    Ui::UiLoop loop;
    Ui::WindowManager windows(loop);
    Html::Engine engine(loop);
    engine.SetFormsFolder(folder.Path());
    Visual::RegisterVisualBehaviors(engine);
    {
        Script::ScopedScriptBridge bridge(engine);
        Visual::ScopedUiContext context({&loop, &windows, &engine});
        auto order = ScriptTest::MakeOrder("ESZ6", 4512.25, 3);
        ColvaneTest::DeskWindow desk(nullptr, "Test/Desk.htm", order);
        desk.CreateFrame(0, 0, 0, Ui::Rect::FromSize(0, 0, 1920, 1040));
        windows.SetTitle(desk.GetHwnd(), desk.GetTitle().GetTitle());
        windows.Activate(desk.GetHwnd());
        TestHost::Serve(loop, windows, engine);
        desk.DestroyWindow();
        Visual::ReleaseRetiredViews();
    }
    TestHost::Exit();
}
