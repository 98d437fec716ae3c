#include "Colvane/Visual/SciterDlg.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "Colvane/Visual/ModalDialogRegistry.h"
#include "Colvane/Visual/SciterTitle.h"
#include "Colvane/Visual/UiContext.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Html/Document.h"
#include "Platform/Ui/Screen.h"
#include "Platform/Ui/UiLoop.h"

namespace Visual {

namespace Html = Platform::Html;
namespace Ui = Platform::Ui;

namespace {

constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyEscape = 27;

bool IEquals(const std::string& a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Controls that take Enter themselves: a button is pressed by it (the
// display clicks it), a text area and a list use it.
bool TakesEnter(const Html::Element& el)
{
    if (!el)
        return false;
    const std::string tag = el.Tag();
    if (tag == "button" || tag == "textarea" || tag == "select")
        return true;
    if (tag != "input")
        return false;
    std::string type = el.Attribute("type");
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type == "button" || type == "submit" || type == "reset";
}

// The modal dialogs open now, the last opened last (their loops nest).
std::vector<Platform::Ui::WindowId>& OpenDialogs()
{
    static std::vector<Platform::Ui::WindowId> open;
    return open;
}

}  // namespace

SciterDlg::SciterDlg(std::string formOrHtml, Core::IBizObjPtr obj, std::uint32_t flags, int x, int y, std::string title)
    : SciterWnd(this, std::move(formOrHtml), std::move(obj)), flags_(flags), x_(x), y_(y), title_(std::move(title))
{}

SciterDlg::~SciterDlg()
{
    closeValue_ = {};
}

std::vector<std::string> SciterDlg::ViewMethodNames() const
{
    auto names = SciterWnd::ViewMethodNames();
    names.push_back("CloseForm");
    return names;
}

bool SciterDlg::AnyModalOpen()
{
    return !OpenDialogs().empty();
}

int SciterDlg::DoModal(WindowId owner)
{
    const UiContext& ui = GetUiContext();
    Ui::WindowManager& windows = *ui.windows;
    ending_ = false;
    if (owner && !windows.Exists(owner))
        owner = 0;
    // The owner and the windows that hold it, up to its top-level window,
    // take no input while the dialog is open. A pane's window is owned by a
    // child of the main window: the main window (its toolbar) is disabled too.
    std::vector<WindowId> disabled;
    WindowId top = owner;
    for (WindowId w = owner; w;) {
        top = w;
        if (windows.IsEnabled(w)) {
            windows.Enable(w, false);
            disabled.push_back(w);
        }
        const WindowId up = windows.Owner(w);
        const bool inside =
            up && ((windows.Style(w) & Platform::Ui::Style::Child) || (windows.Style(up) & Platform::Ui::Style::Child));
        w = inside ? up : 0;
    }
    WindowId me = 0;
    auto restoreOwner = [&] {
        for (const WindowId w : disabled)
            if (windows.Exists(w))
                windows.Enable(w, true);
        // A window that took the keys once the dialog had gone (a pane that
        // what the dialog set going opened) keeps them.
        if (const WindowId now = windows.Active(); now && now != me && windows.Exists(now) && windows.IsEnabled(now))
            return;
        // The owner takes the keys back; gone with its dialog (a pane closed
        // under its question), the top-level window that held it does.
        const WindowId back = owner && windows.Exists(owner) ? owner : top;
        if (!back || !windows.Exists(back))
            return;
        if (windows.IsEnabled(back)) {
            windows.Activate(back);
            return;
        }
        // Another dialog still keeps the owner disabled (a box of the main
        // window shown over a pane's question): that dialog takes the keys.
        auto& open = OpenDialogs();
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (windows.Exists(*it) && windows.IsEnabled(*it)) {
                windows.Activate(*it);
                return;
            }
    };

    const bool framed = flags_ & kFramed;
    const std::uint32_t style = framed ? WndStyle::Popup | WndStyle::Visible | WndStyle::ClipChildren |
            WndStyle::Caption | WndStyle::SysMenu | WndStyle::ThickFrame
                                       : WndStyle::Popup | WndStyle::Visible | WndStyle::ClipChildren;
    const std::uint32_t exStyle = framed ? WndExStyle::ToolWindow | WndExStyle::DlgModalFrame : 0;
    try {
        me = CreateFrame(style, exStyle, owner, {});
    } catch (...) {
        if (GetHwnd())
            DestroyWindow();
        restoreOwner();
        throw;
    }
    if (!me) {
        restoreOwner();
        return result_;
    }
    ModalDialogRegistry::Instance().Register(GetBizObj().get(), me);
    OpenDialogs().push_back(me);
    struct Listed {
        WindowId window;
        ~Listed() { std::erase(OpenDialogs(), window); }
    } listed{me};
    windows.Activate(me);
    ui.loop->RunUntil([&] { return !windows.Exists(me); });
    // The window may have gone without a close (destroyed with its owner or
    // by a handler): its entry goes in every case.
    ModalDialogRegistry::Instance().UnregisterWindow(me);
    if (windows.Exists(me)) {
        // The loop was quit or shut down while the dialog was open.
        windows.Destroy(me);
    }
    // Views of windows destroyed while the dialog was open wait for this.
    PostReleaseOfRetiredViews();
    restoreOwner();
    return result_;
}

void SciterDlg::LoadForm()
{
    Html::View* view = GetView();
    if (!view)
        return;
    if (flags_ & kHtmlText) {
        if (!view->LoadHtml(GetFormFileName(), GetFormsBaseUrl("")))
            QV_THROW("Can't load html '{}'", GetFormFileName());
    } else {
        SciterWnd::LoadForm();
    }
    if (flags_ & kFramed)
        Windows().SetTitle(GetHwnd(), title_.empty() ? GetTitle().GetTitle() : title_);
    Place();
    if (flags_ & kFramed)
        Windows().Post(GetHwnd(), {Ui::Msg::User});
}

void SciterDlg::Place()
{
    Ui::WindowManager& windows = Windows();
    const Ui::Size size = GetFormSize();
    int left = x_;
    int top = y_;
    if (x_ == 0) {
        const WindowId parent = windows.Owner(GetHwnd());
        const Ui::Rect area = parent ? windows.GetRect(parent).value_or(Ui::Rect{}) : Ui::Screen::Instance().WorkArea();
        left = area.left + (area.Width() - size.width) / 2;
        top = area.top + (area.Height() - size.height) / 2;
    }
    KeepInsideVirtualScreen(left, top, size.width, size.height);
    placed_ = Ui::Rect::FromSize(left, top, size.width, size.height);
    windows.SetRect(GetHwnd(), placed_);
    windows.Show(GetHwnd(), true);
}

void SciterDlg::OnFormMeasured()
{
    // The display laid the form out: a dialog sized from its form takes the
    // measured size, unless the user has moved or sized it already.
    if (!GetHwnd() || Windows().GetRect(GetHwnd()).value_or(Ui::Rect{}) != placed_)
        return;
    const Ui::Size size = GetFormSize();
    if (placed_.Width() == size.width && placed_.Height() == size.height)
        return;
    Place();
}

void SciterDlg::SetCaption(const std::string& text)
{
    if (GetHwnd())
        Windows().SetTitle(GetHwnd(), text);
}

void SciterDlg::EndWith(int result)
{
    // The first ending decides: a key or click that arrives before the
    // posted close is processed changes nothing.
    if (ending_ || !GetHwnd())
        return;
    ending_ = true;
    result_ = result;
    Windows().Post(GetHwnd(), {Ui::Msg::Close});
}

bool SciterDlg::OnWindowMessage(const Ui::Message& msg, std::int64_t& result)
{
    switch (msg.code) {
    case Ui::Msg::NcActivate:
        if (msg.wparam == 0 && !(flags_ & kFramed) && Windows().IsEnabled(GetHwnd())) {
            flags_ = kFramed;  // a later deactivation posts nothing
            Windows().Post(GetHwnd(), {Ui::Msg::KeyDown, kKeyEscape});
        }
        result = 1;
        return true;
    case Ui::Msg::Command:
        if ((msg.wparam & 0xFFFF) != 2)
            return false;
        EndWith(kCancel);
        return true;
    case Ui::Msg::User: {
        // The field the form marks autofocus (typing goes there at once),
        // else the default button.
        Html::View* view = GetView();
        if (view && view->IsLoaded()) {
            Html::Element first = view->GetDocument().Select("[autofocus]");
            if (!first)
                first = view->GetDocument().Select("[role='default-button']");
            if (first)
                view->GetDocument().SetFocus(first);
        }
        return true;
    }
    case Ui::Msg::KeyDown:
        // A key posted to the window goes to its document.
        if (Html::View* view = GetView(); view && view->IsLoaded())
            view->GetDocument().KeyDown(static_cast<std::uint32_t>(msg.wparam));
        return true;
    default: return false;
    }
}

bool SciterDlg::OnClose()
{
    try {
        ModalDialogRegistry::Instance().UnregisterWindow(GetHwnd());
        DestroyWindow();
    }
    QV_CATCH_ALL_LOG
    return true;
}

bool SciterDlg::HandleViewMethod(const std::string& name, const std::vector<Html::Value>& args, Html::Value& result)
{
    if (SciterWnd::HandleViewMethod(name, args, result))
        return true;
    if (name != "CloseForm")
        return false;
    if (!ending_)
        closeValue_ = args.empty() ? Html::Value() : args[0];
    EndWith(kOK);
    return true;
}

std::uint32_t SciterDlg::Subscription() const
{
    return Html::Group::Key | Html::Group::Behavior | Html::Group::ScriptCall;
}

bool SciterDlg::OnKey(const Html::Element&, Html::Event& e)
{
    if (e.PhasedCmd() != Html::Key::Down || e.modifiers != 0)
        return false;
    Html::View* view = GetView();
    if (!view || !view->IsLoaded())
        return false;
    Html::Document& doc = view->GetDocument();
    if (e.keyCode == kKeyEnter) {
        if (TakesEnter(doc.Focus()))
            return false;
        if (Html::Element button = doc.Select("[role='default-button']"))
            button.Click();
        return true;
    }
    if (e.keyCode == kKeyEscape) {
        Html::Element button = doc.Select("[role='cancel-button']");
        if (!(button && button.Click()))
            EndWith(kCancel);
        return true;
    }
    return false;
}

bool SciterDlg::OnBehaviorEvent(const Html::Element&, Html::Event& e)
{
    if (e.sinking || e.cmd != Html::Behavior::ButtonClick || !e.target)
        return false;
    const std::string name = e.target.Attribute("name");
    if (IEquals(name, "OK")) {
        EndWith(kOK);
        return true;
    }
    if (IEquals(name, "CANCEL")) {
        EndWith(kCancel);
        return true;
    }
    return false;
}

}  // namespace Visual
