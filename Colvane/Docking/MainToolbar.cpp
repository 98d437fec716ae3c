#include "Colvane/Docking/MainToolbar.h"

#include "Colvane/Shell/ShownText.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "Colvane/Docking/Pane.h"
#include "Colvane/Docking/SaveLayout.h"
#include "Colvane/LoggerViewer/LogSink.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Visual/SciterDlg.h"
#include "Colvane/Visual/UiContext.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/UiHost.h"
#include "CoreObjLib/Process/VisualActions.h"
#include "Colvane/Visual/WindowUiHost.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Html/Element.h"
#include "Platform/Html/View.h"
#include "Platform/Docking/DockingControl.h"
#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/Screen.h"

namespace Visual {

namespace Ui = Platform::Ui;
namespace Html = Platform::Html;

namespace {

// The stored layout is restored once per process.
bool g_layoutLoaded = false;

// A title bar of its own: the browser display has no taskbar, so the title
// (with the connection) shows there, with the close button that ends the program.
constexpr std::uint32_t kToolbarStyle = WndStyle::ClipChildren | WndStyle::Caption | WndStyle::SysMenu;
constexpr int kFormHeightMargin = 50;
// One more row of the strip's commands.
constexpr int kRowHeight = 32;

// Advances of the printable ASCII letters (space to '~') in the strip's font,
// 12px DejaVu Sans, in hundredths of a pixel.
constexpr int kAdvance[95] = {381,  481, 552, 1005, 763, 1140, 936, 330,  468, 468, 600, 1005, 381,  433,  381,  404,
                              763,  763, 763, 763,  763, 763,  763, 763,  763, 763, 404, 404,  1005, 1005, 1005, 637,
                              1200, 854, 823, 838,  924, 758,  690, 930,  902, 354, 354, 787,  669,  1035, 898,  945,
                              724,  945, 834, 762,  712, 878,  821, 1187, 822, 733, 822, 468,  404,  468,  1005, 600,
                              600,  735, 762, 660,  762, 738,  413, 762,  761, 333, 333, 695,  333,  1169, 761,  734,
                              762,  762, 472, 625,  471, 761,  710, 981,  710, 710, 630, 763,  404,  763,  1005};

// A caption's width in hundredths of a pixel; a letter outside ASCII counts
// as the widest.
int CaptionHundredths(std::string_view caption)
{
    int hundredths = 0;
    for (const unsigned char c : caption)
        hundredths += c >= 32 && c < 127 ? kAdvance[c - 32] : 1200;
    return hundredths;
}

// The strip's measures (Toolbar.htm): the body's padding each side, a
// button's padding and border, a separator with its margins, the gap
// between items, and a pixel to spare.
constexpr int kStripPadding = 2 * 4;
constexpr int kButtonFrame = 2 * 4 + 2;
constexpr int kSeparator = 1 + 2 * 2;
constexpr int kGap = 2;
constexpr int kSpare = 1;
// Where the strip does not fit one row, it first tries a compact form: the
// captions at 10px (the advances scale with the size) and 2px padding.
constexpr int kCompactButtonFrame = 2 * 2 + 2;
constexpr int kCompactSpare = 4;

}  // namespace

const std::vector<MainToolbar::Command>& MainToolbar::Commands()
{
    // The views a trader opens from the strip: the hidden build processes of
    // the views' classes. A command whose class or process this build does
    // not have is shown disabled.
    static const std::vector<Command> commands = {
        {"connect", "Connect", "Client", "Show client"},
        {"disconnect", "Disconnect", "Client", "Disconnect"},
        {"instrumentDesk", "Instruments", "InstrumentDesk", "Show instrument desk"},
        {"optionDesk", "Option desk", "OptionDesk", "Show option desk"},
        {"accounts", "Accounts", "MoneyProcessor", "Show accounts"},
        {"orders", "Orders", "OrderProcessor", "Show orders and trades"},
        {"history", "History", "HistoryViewer", "Show history viewer"},
        {"guaranty", "Guaranty", "MMGuarantyViewer", "Show m.m. guaranty"},
        {"calculator", "Calculator", "CustomOptionCalculator", "Show custom option calculator"},
        {"optionChart", "Option chart", "OptionChart", "Show option chart"},
        {"seriesChart", "Series chart", "OptionSeriesChart", "Show option series chart"},
        {"priceChart", "Price chart", "OHLCChart", "Show OHLC chart"},
        {"strategyMonitor", "Option strategies", "OptionStrategyMonitor", "Show option strategy monitor"},
        {"execStrategies", "Exec strategies", "StrategyProcessor", "Show strategies"},
        {"schedule", "Schedule", "SessionSchedule", "Show session schedule"},
        {"console", "Console", "SrvConsole", "Show server console"},
        {"messages", "Messages", "MessageCenter", "Show message center"},
        {"log", "Log", "LoggerViewer", "Show log view"},
        {"settings", "Settings", "Settings", "Show settings"},
        {"saveLayout", "Save layout", "Client", "SaveLayout"},
    };
    return commands;
}

bool MainToolbar::IsAvailable(const Command& command)
{
    auto* info = Core::Meta::BizObjFactory::Instance().FindClassInfo(command.className, false);
    return info && info->FindProcess(command.process, false);
}

MainToolbar::MainToolbar() : MainToolbar(Hooks{})
{}

MainToolbar::MainToolbar(Hooks hooks)
    : SciterWnd(nullptr, kForm, nullptr),
      hooks_(std::move(hooks)),
      messenger_(*GetUiContext().loop, *GetUiContext().windows)
{}

MainToolbar::~MainToolbar()
{
    DetachLogSink();
    if (GetUI() == this)
        SetUI(nullptr);
    messenger_.Close();
}

void MainToolbar::DetachLogSink()
{
    if (!logSinkAttached_)
        return;
    logSinkAttached_ = false;
    if (auto sink = GetLogSink())
        sink->SetPoster({});
}

bool MainToolbar::Create()
{
    COLVANE_DCHECK_UI_THREAD();
    SetUI(this);
    // Log lines reach an open log viewer through this window.
    if (auto sink = GetLogSink()) {
        sink->SetPoster([this](std::function<void()> call) { PostToUiThread(std::move(call)); });
        logSinkAttached_ = true;
    }
    try {
        if (!CreateFrame(kToolbarStyle, 0, 0, {0, 0, kInitialWidth, kInitialHeight}))
            return false;
    }
    QV_CATCH_ALL_LOG
    return SciterWnd::GetHwnd() != 0;
}

void MainToolbar::OnShown()
{
    try {
        SetUI(this);
        messenger_.Open(SciterWnd::GetHwnd());
        // A stored position kept on the screen; (0, 0), the default, is the
        // place along the top, and so is one that lands there. A screen
        // narrower than the strip pushes (0, 0) off to the left: that is
        // still the top, which the strip spans at any later width.
        const Ui::Size form = GetFormSize();
        const Ui::Size frame = FrameExtent(kToolbarStyle);
        const int w = form.width + frame.width;
        const int h = form.height - kFormHeightMargin + frame.height;
        auto settings = Core::Settings::GetInstance();
        int x = settings->MainFrameX.Get();
        int y = settings->MainFrameY.Get();
        const bool storedAtTop = x == 0 && y == 0;
        KeepInsideVirtualScreen(x, y, w, h);
        alongTop_ = storedAtTop || (x == 0 && y == 0);
        if (!alongTop_)
            Windows().SetRect(SciterWnd::GetHwnd(), {x, y, x + w, y + h});
        Place();
        Windows().Show(SciterWnd::GetHwnd(), true);
        dockHost_.Create(SciterWnd::GetHwnd());
        if (auto* control = dockHost_.GetDockingControl())
            control->FitToScreen();
        if (auto* windowHost = dynamic_cast<WindowUiHost*>(&GetUiHost()))
            windowHost->SetViewHost(&dockHost_);
        MarkCommands();
        UpdateTitle();
        if (hooks_.onShown)
            hooks_.onShown(*this);
    }
    QV_CATCH_ALL_LOG
}

void MainToolbar::Place()
{
    const Ui::WindowId hwnd = SciterWnd::GetHwnd();
    if (!hwnd)
        return;
    const Ui::Size form = GetFormSize();
    const Ui::Size frame = FrameExtent(kToolbarStyle);
    const Ui::Rect area = Ui::Screen::Instance().WorkArea();
    int rowsHigh = form.height - kFormHeightMargin;
    if (alongTop_) {
        // The strip wraps its commands into rows when the width is short.
        const int clientWidth = std::max(1, area.Width() - frame.width);
        const bool compact = stripWidth_ > clientWidth && compactWidth_ <= clientWidth;
        SetCompact(compact);
        const int width = compact ? compactWidth_ : stripWidth_;
        const int rows = std::clamp((width + clientWidth - 1) / clientWidth, 1, 4);
        rowsHigh += (rows - 1) * kRowHeight;
        Windows().SetRect(hwnd, {area.left, area.top, area.right, area.top + rowsHigh + frame.height});
    } else {
        SetCompact(false);
        const int w = std::min(form.width + frame.width, area.Width());
        const int h = rowsHigh + frame.height;
        const Ui::Rect current = Windows().GetRect(hwnd).value_or(Ui::Rect{});
        int x = current.left, y = current.top;
        KeepInsideVirtualScreen(x, y, w, h);
        Windows().SetRect(hwnd, {x, y, x + w, y + h});
    }
    if (auto* control = dockHost_.GetDockingControl())
        control->FitToScreen();
}

void MainToolbar::MarkCommands()
{
    Html::View* view = GetView();
    if (!view)
        return;
    const bool connected = hooks_.connectedTitle && !hooks_.connectedTitle().empty();
    for (const Command& command : Commands()) {
        Html::Element button = view->Root().Select(std::string("#") + command.id);
        if (!button)
            continue;
        // A command whose view this build does not have is not shown at all.
        const bool available = IsAvailable(command);
        if (available)
            button.RemoveAttribute("hidden");
        else
            button.SetAttribute("hidden", "");
        bool enabled = available;
        // Connecting and disconnecting follow the connection.
        if (std::string_view(command.id) == "connect")
            enabled = enabled && !connected;
        else if (std::string_view(command.id) == "disconnect")
            enabled = enabled && connected;
        if (enabled)
            button.SetState(0, Html::State::Disabled);
        else
            button.SetState(Html::State::Disabled);
    }
    // The strip's width in one row, from the commands shown: the captions,
    // each button's padding and border, the separators and the gaps.
    int captions = 0;
    int buttons = 0;
    for (const Command& command : Commands())
        if (IsAvailable(command)) {
            captions += CaptionHundredths(command.caption);
            ++buttons;
        }
    int separators = 0;
    auto measure = [&] {
        const int gaps = std::max(0, buttons + separators - 1) * kGap;
        stripWidth_ =
            kStripPadding + (captions + 99) / 100 + buttons * kButtonFrame + separators * kSeparator + gaps + kSpare;
        compactWidth_ = kStripPadding + (captions * 10 / 12 + 99) / 100 + buttons * kCompactButtonFrame +
            separators * kSeparator + gaps + kCompactSpare;
    };
    measure();
    // A separator shows only between groups that still have commands.
    const Html::Element strip = view->Root().Select(".strip");
    if (!strip)
        return;
    std::vector<Html::Element> items = strip.Children();
    auto shown = [](const Html::Element& e) { return e.Tag() == "button" && !e.GetAttribute("hidden"); };
    bool before = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].GetAttribute("role"))
            continue;  // the note of the last save, not a separator
        if (items[i].Tag() == "button") {
            before |= shown(items[i]);
            continue;
        }
        bool after = false;
        for (std::size_t j = i + 1; j < items.size() && items[j].Tag() == "button" && !after; ++j)
            after = shown(items[j]);
        if (before && after) {
            items[i].RemoveAttribute("hidden");
            ++separators;
            before = false;
        } else {
            items[i].SetAttribute("hidden", "");
        }
    }
    measure();
}

void MainToolbar::SetCompact(bool compact)
{
    Html::View* view = GetView();
    if (!view)
        return;
    if (Html::Element strip = view->Root().Select(".strip")) {
        if (compact)
            strip.SetAttribute("compact", "");
        else
            strip.RemoveAttribute("compact");
    }
}

std::vector<std::string> MainToolbar::ViewMethodNames() const
{
    auto names = SciterWnd::ViewMethodNames();
    names.push_back("RunCommand");
    return names;
}

bool MainToolbar::HandleViewMethod(const std::string& name, const std::vector<Html::Value>& args, Html::Value& result)
{
    if (name != "RunCommand")
        return SciterWnd::HandleViewMethod(name, args, result);
    RunCommand(args.empty() ? std::string() : args[0].ToString());
    return true;
}

void MainToolbar::RunCommand(const std::string& id)
{
    auto it = std::find_if(Commands().begin(), Commands().end(), [&](const Command& c) { return id == c.id; });
    if (it == Commands().end() || !IsAvailable(*it))
        return;
    Core::ProcessCall call(it->className, {}, nullptr, static_cast<std::int32_t>(SciterWnd::GetHwnd()));
    call.Run(it->process);
}

void MainToolbar::UpdateTitle()
{
    std::string title = hooks_.connectedTitle ? hooks_.connectedTitle() : std::string();
    if (title.empty())
        title = Colvane::GetAppTitle();
    if (SciterWnd::GetHwnd())
        Windows().SetTitle(SciterWnd::GetHwnd(), title);
    MarkCommands();
}

void MainToolbar::RestoreLayout()
{
    COLVANE_DCHECK_UI_THREAD();
    if (g_layoutLoaded)
        return;
    g_layoutLoaded = true;
    auto settings = Core::Settings::GetInstance();
    try {
        dockHost_.LoadLayout(settings->LayoutXML.Get());
    } catch (const std::exception& e) {
        // The stored layout and panes stay as they are: neither closing nor
        // the timer writes over them; only the trader's own save does.
        keepStoredLayout_ = true;
        Core::Logging::Error(fmt::format("The stored layout cannot be read, the default one is used: {}", e.what()));
    }
    if (settings->AutoSaveLayout.Get())
        SetAutoSaveLayout(true);
}

void MainToolbar::OpenFirstLayoutIfNoneSaved()
{
    COLVANE_DCHECK_UI_THREAD();
    if (firstLayoutChecked_)
        return;
    firstLayoutChecked_ = true;
    // A stored layout that could not be read shows nothing of what it held:
    // the trader starts at the market as on a first start. The stored text
    // itself stays as it is until the trader saves a layout.
    if (Core::Settings::GetInstance()->LayoutXML.Get().empty() || keepStoredLayout_)
        OpenFirstLayout();
}

void MainToolbar::OpenFirstLayout()
{
    // A trader without a saved layout starts at the market: the desk of the
    // server's futures, Messages beside it and Orders & trades below. A view
    // the trader opened already (a quick click on its command) is used, not
    // opened a second time.
    struct Part {
        const char* command;
        const char* className;
    };
    static constexpr Part kParts[] = {
        {"instrumentDesk", "InstrumentDesk"}, {"messages", "MessageCenter"}, {"orders", "OrderProcessor"}};
    // A modal dialog open meanwhile (the login form of a reconnection) keeps
    // the keys: the panes are arranged behind it.
    const bool modal = SciterDlg::AnyModalOpen();
    const Platform::Ui::WindowId dialog = HasUiContext() ? GetUiContext().windows->Active() : 0;
    int ids[std::size(kParts)] = {};
    for (std::size_t i = 0; i < std::size(kParts); ++i) {
        ids[i] = dockHost_.FirstPaneOf(kParts[i].className);
        if (ids[i] == 0) {
            try {
                RunCommand(kParts[i].command);
            }
            QV_CATCH_ALL_LOG
            ids[i] = dockHost_.FirstPaneOf(kParts[i].className);
        }
    }
    try {
        dockHost_.ArrangeFirstLayout(ids[0], ids[1], ids[2]);
        // The keys go to the desk, or back to the dialog.
        if (modal) {
            if (dialog && GetUiContext().windows->Exists(dialog))
                GetUiContext().windows->Activate(dialog);
        } else if (auto desk = dockHost_.FindPaneById(ids[0])) {
            desk->Activate();
        }
    }
    QV_CATCH_ALL_LOG
}

bool MainToolbar::CheckRestrictions(const std::shared_ptr<Core::IBizObj>& object)
{
    return Visual::CheckRestrictions(object, static_cast<std::int32_t>(SciterWnd::GetHwnd()));
}

bool MainToolbar::PostToUiThread(std::function<void()> call)
{
    return messenger_.PostToUiThread(std::move(call));
}

void MainToolbar::SaveLayout()
{
    COLVANE_DCHECK_UI_THREAD();
    const auto rect = Windows().GetRect(SciterWnd::GetHwnd());
    if (!rect)
        return;
    // Once the trader's arrangement is stored, the timer and closing save again.
    const bool saved = Visual::SaveLayout(dockHost_, rect->left, rect->top);
    if (saved)
        keepStoredLayout_ = false;
    // Said on the strip, not in a box: the timer saves too, and nothing waits.
    if (Html::View* view = GetView())
        if (Html::Element note = view->Root().Select("#note")) {
            const char* text = saved ? "Layout saved" : "Layout not saved: the previous layout is kept";
            note.SetText(text);
            note.SetAttribute("title", text);  // whole, where the strip cuts it
            note.SetAttribute("class", saved ? "note" : "note error");
            note.RemoveAttribute("hidden");
        }
}

void MainToolbar::ShowMessageBox(int type, const std::string& text)
{
    if (type < 0 || type > 2)
        return;
    // A box runs the loop until it closes, and packets keep coming: a box
    // for each would stack without end. Further texts wait for the open box
    // to close and are then shown together, one box per kind, with a count
    // of those that did not fit.
    constexpr std::size_t kTextsPerBox = 10;
    if (boxOpen_) {
        WaitingBoxes& waiting = waitingBoxes_[type];
        if (waiting.texts.size() < kTextsPerBox)
            waiting.texts.push_back(Colvane::ShownText(text));
        ++waiting.count;
        return;
    }
    boxOpen_ = true;
    struct Closed {
        bool& open;
        ~Closed() { open = false; }
    } closed{boxOpen_};
    ShowOneBox(type, {Colvane::ShownText(text)});
    for (bool shown = true; shown;) {
        shown = false;
        for (int t = 0; t < 3; ++t) {
            WaitingBoxes waiting = std::exchange(waitingBoxes_[t], {});
            if (waiting.count == 0)
                continue;
            if (waiting.count > waiting.texts.size())
                waiting.texts.push_back(fmt::format("... and {} more", waiting.count - waiting.texts.size()));
            ShowOneBox(t, waiting.texts);
            shown = true;
        }
    }
}

void MainToolbar::ShowOneBox(int type, const std::vector<std::string>& lines)
{
    static const char* const forms[] = {"Common/MsgBoxOK.htm", "Common/MsgBoxError.htm", "Common/WrongVersion.htm"};
    static const char* const titles[] = {"OK", "Error!", ""};
    auto list = Core::MessageList::Make(titles[type], lines);
    SciterDlg dialog(forms[type], list, SciterDlg::kFramed, 0, 0, {});
    dialog.DoModal(Windows().Active());
}

void MainToolbar::SetLogViewer(const std::shared_ptr<ILoggerViewer>& viewer)
{
    auto sink = GetLogSink();
    if (!sink)
        return;
    // The ring is replayed on the UI thread.
    if (GetUiContext().loop->IsUiThread())
        sink->SetViewer(viewer);
    else
        PostToUiThread([sink, viewer] { sink->SetViewer(viewer); });
}

void MainToolbar::SetAutoSaveLayout(bool enabled)
{
    COLVANE_DCHECK_UI_THREAD();
    autoSave_ = enabled;
    if (SciterWnd::GetHwnd()) {
        if (enabled)
            Windows().SetTimer(SciterWnd::GetHwnd(), kAutoSaveTimer, kAutoSavePeriod);
        else
            Windows().KillTimer(SciterWnd::GetHwnd(), kAutoSaveTimer);
    }
    Core::Logging::Info(fmt::format("AutoSaveLayout {}", enabled ? "enabled" : "disabled"));
}

bool MainToolbar::OnWindowMessage(const Ui::Message& msg, std::int64_t& result)
{
    // A close that reaches this point was declined (OnClose goes on with one
    // that was not): the window stays.
    if (msg.code == Ui::Msg::Close) {
        result = 0;
        return true;
    }
    if (auto handled = messenger_.OnMessage(msg)) {
        result = *handled;
        return true;
    }
    if (msg.code == Ui::Msg::Timer && msg.wparam == kAutoSaveTimer && !keepStoredLayout_)
        SaveLayout();
    if (msg.code == Ui::Msg::DisplayChange)
        Place();
    return false;
}

void MainToolbar::CloseWithoutAsking()
{
    askBeforeClose_ = false;
    if (SciterWnd::GetHwnd())
        Windows().RequestClose(SciterWnd::GetHwnd());
}

bool MainToolbar::OnClose()
{
    // Closing ends the session: while connected, the trader says so first.
    // Declined, nothing changes (the window, the session, the stored layout).
    const bool connected = hooks_.connectedTitle && !hooks_.connectedTitle().empty();
    if (connected && askBeforeClose_ &&
        !AskQuestion(static_cast<std::int32_t>(SciterWnd::GetHwnd()), "Close Colvane",
                     {"You are connected. Disconnect and close Colvane?"}))
        return false;
    // The trader finds the panes where they were left at the next start. The
    // layout is saved first: ending the session may wait on the network.
    if (!keepStoredLayout_) {
        try {
            SaveLayout();
        }
        QV_CATCH_ALL_LOG
    }
    // The session ends before the window goes: nothing arrives for it.
    if (hooks_.onClose) {
        try {
            hooks_.onClose();
        }
        QV_CATCH_ALL_LOG
    }
    DetachLogSink();
    if (auto* windowHost = dynamic_cast<WindowUiHost*>(&GetUiHost());
        windowHost && windowHost->GetViewHost() == &dockHost_)
        windowHost->SetViewHost(nullptr);
    messenger_.Close();
    if (GetUI() == this)
        SetUI(nullptr);
    return true;
}

int RunMainWindow(MainToolbar& toolbar)
{
    if (!toolbar.Create())
        return 1;
    Ui::UiLoop& loop = *GetUiContext().loop;
    Ui::WindowManager& windows = *GetUiContext().windows;
    const Ui::WindowId window = toolbar.GetHwnd();
    loop.RunUntil([&] { return !windows.Exists(window); });
    loop.RunPending();
    return 0;
}

}  // namespace Visual
