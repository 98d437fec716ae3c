#include "Colvane/Visual/SciterWnd.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <unordered_map>

#include "Colvane/DragDrop/DataObject.h"
#include "Colvane/Visual/ScriptBridge.h"
#include "Colvane/Visual/SciterTitle.h"
#include "Colvane/Visual/UiContext.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/Uuid.h"
#include "Platform/Html/Document.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/Script/Machine.h"
#include "Platform/Ui/UiLoop.h"

namespace Visual {

namespace Html = Platform::Html;
namespace Ui = Platform::Ui;

namespace {

IScriptBridge* g_bridge = nullptr;
DragStarter g_dragStarter = nullptr;

std::unordered_map<Ui::WindowId, SciterWnd*>& Registry()
{
    static std::unordered_map<Ui::WindowId, SciterWnd*> windows;
    return windows;
}

// The leading decimal digits of an attribute; 0 when there are none.
int LeadingInt(const std::optional<std::string>& text)
{
    if (!text)
        return 0;
    long long v = 0;
    for (char c : *text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        v = v * 10 + (c - '0');
        if (v > 1'000'000)
            return 1'000'000;
    }
    return static_cast<int>(v);
}

// Views of destroyed windows, kept until the work that destroyed them is over.
std::vector<std::unique_ptr<Html::View>>& RetiredViews()
{
    static std::vector<std::unique_ptr<Html::View>> views;
    return views;
}

// True when the file, once every link and ".." is resolved, lies inside the
// folder: a form name must not reach files outside the forms folder.
bool InsideFolder(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    std::error_code ec;
    const auto realFile = std::filesystem::weakly_canonical(file, ec);
    if (ec)
        return false;
    auto realFolder = std::filesystem::weakly_canonical(folder, ec);
    if (ec || realFolder.empty())
        return false;
    if (!realFolder.has_filename())  // a trailing separator
        realFolder = realFolder.parent_path();
    const auto [d, f] = std::mismatch(realFolder.begin(), realFolder.end(), realFile.begin(), realFile.end());
    return d == realFolder.end() && f != realFile.end();
}

// The window's container defaults.
ISciterWndContainer& DefaultContainer()
{
    static ISciterWndContainer container;
    return container;
}

const std::vector<std::string> kViewMethods = {"GetBizObj",   "CreateBizObj",  "GetFormFileName",   "Reload",
                                               "BeginDrag",   "Drop",          "GetStoredSettings", "SetStoredSettings",
                                               "SetPaneSize", "GetClientSize", "IsWindowVisible",   "GetOpener",
                                               "DropOnOpener"};

}  // namespace

IScriptBridge* GetScriptBridge()
{
    return g_bridge;
}

void SetScriptBridge(IScriptBridge* bridge)
{
    g_bridge = bridge;
}

void SetDragStarter(DragStarter starter)
{
    g_dragStarter = starter;
}

DragStarter GetDragStarter()
{
    return g_dragStarter;
}

SciterWnd::SciterWnd(ISciterWndContainer* container, std::string formFile, Core::IBizObjPtr obj)
    : container_(container),
      formFile_(std::move(formFile)),
      obj_(std::move(obj)),
      title_(std::make_unique<SciterTitle>(*this)),
      dragDrop_(std::make_unique<DragDropPair>())
{}

SciterWnd::~SciterWnd()
{
    // The window should be gone by now; if it is not, it goes with its object.
    if (hwnd_ && HasUiContext())
        DestroyWindow();
    if (hwnd_) {
        Registry().erase(hwnd_);
        hwnd_ = 0;
    }
    title_.reset();
    bizObjScript_.reset();
    singletons_.clear();
    view_.reset();
}

ISciterWndContainer& SciterWnd::GetContainer() const
{
    return container_ ? *container_ : DefaultContainer();
}

SciterTitle& SciterWnd::GetTitle()
{
    return *title_;
}

DragDropPair& SciterWnd::GetDragDropPair()
{
    return *dragDrop_;
}

Ui::WindowManager& SciterWnd::Windows() const
{
    return *GetUiContext().windows;
}

SciterWnd* SciterWnd::FromWindow(WindowId id)
{
    auto it = Registry().find(id);
    return it == Registry().end() ? nullptr : it->second;
}

std::vector<std::string> SciterWnd::ViewMethodNames() const
{
    return kViewMethods;
}

SciterWnd::WindowId SciterWnd::CreateFrame(std::uint32_t style, std::uint32_t exStyle, WindowId parent,
                                           const Ui::Rect& rect)
{
    const UiContext& ui = GetUiContext();
    hwnd_ = ui.windows->Create({.title = {},
                                .rect = rect,
                                .owner = parent,
                                .visible = false,
                                .style = style,
                                .exStyle = exStyle,
                                .handler = [this](Ui::WindowId, const Ui::Message& m) { return WindowProc(m); }});
    if (!hwnd_)
        return 0;
    Registry()[hwnd_] = this;
    view_ = std::make_unique<Html::View>(*ui.engine, hwnd_);
    view_->SetHost(this);
    view_->SetEventHandler(this);
    view_->SetViewMethods(ViewMethodNames());
    if (g_bridge) {
        g_bridge->RegisterHost(*this);
        hostRegistered_ = true;
    }
    LoadForm();
    ui.windows->Show(hwnd_, true);
    OnShown();
    return hwnd_;
}

void SciterWnd::LoadForm()
{
    if (!view_)
        return;
    if (g_bridge && !hostRegistered_) {
        g_bridge->RegisterHost(*this);
        hostRegistered_ = true;
    }
    const Html::Engine& engine = view_->GetEngine();
    const auto path = engine.Resolve(formFile_);
    std::error_code ec;
    if (!InsideFolder(path, engine.FormsFolder()) || !std::filesystem::is_regular_file(path, ec))
        QV_THROW("Can't load html '{}'", formFile_);
    if (!view_->LoadFile(formFile_))
        QV_THROW("Can't load html '{}'", formFile_);
}

void SciterWnd::UnloadForm()
{
    try {
        bizObjScript_.reset();
        singletons_.clear();
        if (view_)
            view_->Unload();
        if (hostRegistered_) {
            hostRegistered_ = false;
            if (g_bridge)
                g_bridge->UnregisterHost(*this);
        }
    }
    QV_CATCH_ALL_LOG
}

void SciterWnd::DestroyWindow()
{
    if (hwnd_)
        Windows().Destroy(hwnd_);
}

std::string SciterWnd::GetFormsBaseUrl(std::string_view name)
{
    static const std::string base = [] {
        std::filesystem::path folder =
            HasUiContext() ? GetUiContext().engine->FormsFolder() : std::filesystem::current_path() / "Forms";
        std::error_code ec;
        auto absolute = std::filesystem::absolute(folder, ec);
        std::string text = (ec ? folder : absolute).generic_string();
        if (text.empty() || text.back() != '/')
            text += '/';
        return "file://" + text;
    }();
    return base + std::string(name);
}

Ui::Size SciterWnd::GetFormSize() const
{
    if (!view_ || !view_->IsLoaded())
        return {800, 600};
    const Html::Element body = view_->GetDocument().Select("body");
    if (!body)
        return {800, 600};
    const int width = LeadingInt(body.GetAttribute("width"));
    if (width != 0)
        return {width, LeadingInt(body.GetAttribute("height"))};
    const Ui::Size frame = FrameExtent(hwnd_ ? Windows().Style(hwnd_) : 0);
    const int w = view_->MinWidth() + frame.width;
    if (w == 0)
        return {800, 600};
    int h = view_->MinHeight(w) + frame.height;
    // A size the display measured is the form's whole laid-out body, padding
    // included, in a frame without scroll bars: it needs no allowance below.
    if (view_->HasMeasuredMinSize())
        return {w + 20, h};
    if (frame.width > 0)
        h += kHorizontalScrollBarHeight;
    return {w + 20, h + 30};
}

Ui::Size SciterWnd::GetFormMinSize() const
{
    if (!view_ || !view_->IsLoaded())
        return {0, 0};
    const Html::Element body = view_->GetDocument().Select("body");
    if (!body)
        return {0, 0};
    return {std::max(0, LeadingInt(body.GetAttribute("minwidth"))),
            std::max(0, LeadingInt(body.GetAttribute("minheight")))};
}

std::optional<std::int64_t> SciterWnd::WindowProc(const Ui::Message& msg)
{
    try {
        if (msg.code == Ui::Msg::Destroy) {
            OnDestroyed();
            return std::nullopt;
        }
        if (msg.code == Ui::Msg::Close && OnClose())
            return std::nullopt;
        if (msg.code == Ui::Msg::Size || msg.code == Ui::Msg::ShowWindow)
            TellFormItsSize();
        std::int64_t result = 0;
        if (OnWindowMessage(msg, result))
            return result;
    }
    QV_CATCH_ALL_LOG
    return std::nullopt;
}

void SciterWnd::TellFormItsSize()
{
    if (!view_ || !hwnd_ || !Windows().IsVisible(hwnd_))
        return;
    const std::optional<Ui::Rect> rect = Windows().GetRect(hwnd_);
    if (!rect || rect->Width() <= 0 || rect->Height() <= 0)
        return;
    view_->CallFunction("handleSize", {Html::Value(rect->Width()), Html::Value(rect->Height())});
}

void SciterWnd::OnDestroyed()
{
    // The document itself goes with the view, after the current work: a
    // script of this very window may be what destroyed it.
    try {
        bizObjScript_.reset();
        singletons_.clear();
        if (hostRegistered_) {
            hostRegistered_ = false;
            if (g_bridge)
                g_bridge->UnregisterHost(*this);
        }
    }
    QV_CATCH_ALL_LOG
    Registry().erase(hwnd_);
    hwnd_ = 0;
    obj_.reset();
    if (!view_)
        return;
    // The view may be running a script of its own right now (a script that
    // closed its own window): it is put away after the current work.
    view_->SetHost(nullptr);
    view_->SetEventHandler(nullptr);
    view_->SetWindow(0);
    if (!HasUiContext()) {
        view_.reset();
        return;
    }
    RetiredViews().push_back(std::move(view_));
    PostReleaseOfRetiredViews();
}

void PostReleaseOfRetiredViews()
{
    if (!HasUiContext() || RetiredViews().empty())
        return;
    // A script of a retired view may be waiting below a nested loop (it
    // opened a dialog) and goes on once that loop ends: views are put away
    // only when no nested loop runs. The end of a dialog asks again.
    Ui::UiLoop* loop = GetUiContext().loop;
    loop->Post([loop] {
        if (loop->NestingDepth() == 0)
            ReleaseRetiredViews();
    });
}

void ReleaseRetiredViews()
{
    auto retired = std::move(RetiredViews());
    RetiredViews().clear();
    retired.clear();
}

bool SciterWnd::OnScriptCall(const Html::Element&, const std::string& name, const std::vector<Html::Value>& args,
                             Html::Value& result)
{
    // A view method that fails is logged and raised in the calling script
    // with its own text, so that the form can tell the trader why.
    std::string error;
    try {
        return HandleViewMethod(name, args, result);
    } catch (const Html::Script::ScriptError&) {
        throw;
    } catch (const Core::QVExcept& e) {
        Core::QVExcept::Log(e);
        error = e.message;
    } catch (const std::exception& e) {
        Core::LogStdException(__FILE__, __LINE__, e);
        error = e.what();
    } catch (...) {
        Core::Logging::Error("view." + name + ": unknown exception");
        error = "view." + name + " failed";
    }
    throw Html::Script::ScriptError(error);
}

bool SciterWnd::HandleViewMethod(const std::string& name, const std::vector<Html::Value>& args, Html::Value& result)
{
    auto arg = [&](std::size_t i) -> Html::Value { return i < args.size() ? args[i] : Html::Value(); };
    if (name == "GetBizObj") {
        result = ViewGetBizObj(args);
    } else if (name == "CreateBizObj") {
        result = ViewCreateBizObj(args);
    } else if (name == "GetFormFileName") {
        result = Html::Value(formFile_);
    } else if (name == "Reload") {
        // The calling script belongs to the document being replaced: the
        // form loads again once that script has returned.
        GetUiContext().loop->Post([id = hwnd_] {
            try {
                if (SciterWnd* wnd = FromWindow(id))
                    wnd->LoadForm();
            }
            QV_CATCH_ALL_LOG
        });
    } else if (name == "BeginDrag") {
        ViewBeginDrag(args);
    } else if (name == "Drop") {
        ViewDrop(args);
    } else if (name == "GetStoredSettings") {
        result = Html::Value(GetContainer().GetStoredSettings(arg(0).AsString()));
    } else if (name == "SetStoredSettings") {
        GetContainer().SetStoredSettings(arg(0).AsString(), arg(1).AsString());
    } else if (name == "SetPaneSize") {
        GetContainer().SetPaneSize(arg(0).AsInt(), arg(1).AsInt());
    } else if (name == "GetClientSize") {
        const auto [cx, cy] = GetContainer().GetClientSize();
        result = Html::Value(Html::Value::Map{{"cx", Html::Value(cx)}, {"cy", Html::Value(cy)}});
    } else if (name == "GetOpener") {
        const Core::IBizObjPtr opener = GetContainer().GetOpenerObject();
        if (opener && g_bridge && view_)
            result = g_bridge->MakeBizObj(*view_, opener);
    } else if (name == "DropOnOpener") {
        result = Html::Value(ViewDropOnOpener(args));
    } else if (name == "IsWindowVisible") {
        result = Html::Value(hwnd_ != 0 && Windows().IsVisible(hwnd_));
    } else {
        return false;
    }
    return true;
}

Html::Value SciterWnd::ViewGetBizObj(const std::vector<Html::Value>& args)
{
    if (args.size() != 1)
        QV_THROW("Wrong call. Use view.GetBizObj(this)");
    const Html::Element el = args[0].AsElement();
    SciterWnd* owner = el ? FromWindow(Ui::WindowId(el.Window())) : nullptr;
    if (!owner)
        QV_THROW("The element of view.GetBizObj is in no window of the program");
    if (!owner->obj_)
        return {};
    if (!owner->bizObjScript_) {
        if (!g_bridge)
            QV_THROW("No script bridge: can't hand '{}' to a script", owner->obj_->GetClassInfo().GetName());
        owner->bizObjScript_ = g_bridge->MakeBizObj(*owner->view_, owner->obj_);
    }
    return *owner->bizObjScript_;
}

Html::Value SciterWnd::ViewCreateBizObj(const std::vector<Html::Value>& args)
{
    const std::string className = args.empty() ? std::string() : args[0].AsString();
    Core::Uuid oid;
    Core::Uuid::Generate(oid);
    Core::IBizObjPtr obj = Core::Meta::BizObjFactory::Instance().CreateObject(className, oid);
    if (!g_bridge)
        QV_THROW("No script bridge: can't hand '{}' to a script", className);
    if (obj->GetClassInfo().IsSingleton()) {
        auto it = singletons_.find(className);
        if (it != singletons_.end())
            return it->second;
        return singletons_.emplace(className, g_bridge->MakeBizObj(*view_, obj)).first->second;
    }
    obj->SetMode(Core::bomWork);
    return g_bridge->MakeBizObj(*view_, obj);
}

std::optional<std::string> SciterWnd::DragDataOf(const std::vector<Html::Value>& args)
{
    if (!g_bridge || args.empty())
        return std::nullopt;
    std::vector<Core::IBizObjPtr> objects;
    if (args[0].IsArray()) {
        for (const Html::Value& v : args[0].AsArray())
            if (Core::IBizObjPtr o = g_bridge->GetBizObj(v))
                objects.push_back(std::move(o));
    } else if (Core::IBizObjPtr o = g_bridge->GetBizObj(args[0])) {
        objects.push_back(std::move(o));
    }
    if (objects.empty())
        return std::nullopt;
    const Core::IBizObjPtr first = objects.front();
    Core::IProcessPtr process = first->GetClassInfo().FindProcess("BeginDrag", false);
    if (!process)
        return std::nullopt;
    process->GetAttr("DragAttrPath").SetString(args.size() > 1 ? args[1].AsString() : std::string());
    Core::ProcessCall call(first->GetClassInfo().GetName(), objects, first, 0);
    call.Execute(process);
    return process->GetAttr("DragData").GetString();
}

bool SciterWnd::ViewDropOnOpener(const std::vector<Html::Value>& args)
{
    const Core::IBizObjPtr opener = GetContainer().GetOpenerObject();
    if (!opener)
        return false;
    const std::optional<std::string> payload = DragDataOf(args);
    Core::IProcessPtr process = opener->GetClassInfo().FindProcess("Drop", false);
    if (!payload || !process)
        return true;
    process->GetAttr("DragData").SetString(*payload);
    Core::ProcessCall call = Core::ProcessCall::ProcessCallForObject(opener->GetClassInfo().GetName(), opener, opener,
                                                                     static_cast<std::int32_t>(hwnd_));
    call.Execute(process);
    return true;
}

void SciterWnd::ViewBeginDrag(const std::vector<Html::Value>& args)
{
    const std::optional<std::string> payload = DragDataOf(args);
    if (!payload)
        return;
    if (g_dragStarter)
        g_dragStarter(*this, *payload);
    else
        Core::Logging::Warn("A drag was started, but no drag-and-drop layer is installed");
}

void SciterWnd::ViewDrop(const std::vector<Html::Value>& args)
{
    if (!g_bridge || args.empty())
        return;
    Core::IBizObjPtr target = g_bridge->GetBizObj(args[0]);
    if (!target)
        return;
    Core::IProcessPtr process = target->GetClassInfo().FindProcess("Drop", false);
    if (!process)
        return;
    process->GetAttr("DragData").SetString(args.size() > 1 ? args[1].AsString() : std::string());
    Core::ProcessCall call = Core::ProcessCall::ProcessCallForObject(target->GetClassInfo().GetName(), target, target,
                                                                     static_cast<std::int32_t>(hwnd_));
    call.Execute(process);
}

Html::Value SciterWnd::OnHostCallback(Html::View&, int channel, const Html::Value& value)
{
    try {
        const std::string text = value.IsString() ? value.AsString() : value.ToString();
        if (channel == 1)
            Core::Logging::Info(text);
        else if (channel == 2)
            Core::Logging::Error(text);
    }
    QV_CATCH_ALL_LOG
    return Html::Value(0);
}

void SciterWnd::OnMinSizeMeasured(Html::View&)
{
    try {
        OnFormMeasured();
    }
    QV_CATCH_ALL_LOG
}

std::string GetElementStringAttr(const Html::Element& el, std::string_view name,
                                 const std::optional<std::string>& fallback)
{
    if (auto v = el.GetAttribute(name))
        return *v;
    if (fallback)
        return *fallback;
    QV_THROW("String attribute '{}' not found in '{}'", name, el.OuterHtml());
}

bool GetElementBoolAttr(const Html::Element& el, std::string_view name, bool fallback)
{
    const auto v = el.GetAttribute(name);
    if (!v || v->empty())
        return fallback;
    return *v == "true";
}

}  // namespace Visual
