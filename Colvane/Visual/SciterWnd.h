#pragma once
// The window behind every form: a window of the window manager with the HTML
// view of its form (loaded from the forms folder), the optional business
// object the form works on, and the host that contains it. The form's script
// reaches the program through the methods of `view`:
//
//   GetBizObj(element)       the object of the window that shows the element
//   CreateBizObj(className)  a new object (one per window for a singleton class)
//   GetFormFileName()        the form file
//   Reload()                 loads the form again (once the calling script returned)
//   BeginDrag(objs, path)    drags the objects (their "BeginDrag" process)
//   Drop(obj, payload)       runs the object's "Drop" process on a payload
//   GetStoredSettings(key), SetStoredSettings(key, value), SetPaneSize(w, h),
//   GetClientSize() -> {cx, cy}: forwarded to the container
//   IsWindowVisible()
//
// A form that defines a global handleSize(width, height) has it called with
// its window's size each time that size changes or the window is shown.
//
// A view method that fails is logged and reported to the script as not
// handled. A close request is decided first (OnClose, OnWindowMessage); the
// document is unloaded only when the window is really destroyed, so a window
// that refuses to close stays whole. UI thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Colvane/Visual/SciterWndContainer.h"
#include "CoreObjLib/Value.h"
#include "Platform/Html/Events.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/Window.h"

namespace Visual {

class SciterTitle;
struct DragDropPair;

class SciterWnd : public Platform::Html::EventHandler, public Platform::Html::HostHandler {
public:
    using WindowId = Platform::Ui::WindowId;

    // The container is not owned (null: the defaults of ISciterWndContainer).
    SciterWnd(ISciterWndContainer* container, std::string formFile, Core::IBizObjPtr obj);
    ~SciterWnd() override;
    SciterWnd(const SciterWnd&) = delete;
    SciterWnd& operator=(const SciterWnd&) = delete;

    // Creates the window with the style and rectangle, loads the form, shows
    // the window and runs OnShown. Returns the window; a failure to load the
    // form throws (the window then exists: the caller destroys it).
    WindowId CreateFrame(std::uint32_t style, std::uint32_t exStyle, WindowId parent, const Platform::Ui::Rect& rect);
    // Loads (or reloads) the form into the window. A missing form throws
    // "Can't load html '{}'".
    virtual void LoadForm();
    // Empties the document and drops every script-side reference.
    void UnloadForm();
    // Destroys the window (its document is unloaded on the way).
    void DestroyWindow();

    // The forms folder as a URL ("file:///.../Forms/") followed by the name.
    static std::string GetFormsBaseUrl(std::string_view name);
    // The size the form asks for: the body's "width" and "height", else the
    // engine's minimum size (measured by the display when one shows the
    // form) with the frame and a margin; 800 x 600 without a document.
    Platform::Ui::Size GetFormSize() const;
    // The least size the form works in, from its body's "minwidth" and
    // "minheight"; 0 for a measure the form does not name.
    Platform::Ui::Size GetFormMinSize() const;

    WindowId GetHwnd() const { return hwnd_; }
    Platform::Html::View* GetView() const { return view_.get(); }
    const Core::IBizObjPtr& GetBizObj() const { return obj_; }
    const std::string& GetFormFileName() const { return formFile_; }
    ISciterWndContainer& GetContainer() const;
    SciterTitle& GetTitle();
    // The drop source and data object of this window's drags, for its life.
    DragDropPair& GetDragDropPair();

    // The object of a window (null when the window is no SciterWnd's).
    static SciterWnd* FromWindow(WindowId id);

    // The names scripts can call on `view`.
    virtual std::vector<std::string> ViewMethodNames() const;

protected:
    // A message the window did not handle itself; true with the result when
    // handled. For Close, true keeps the window open.
    virtual bool OnWindowMessage(const Platform::Ui::Message& msg, std::int64_t& result) { return false; }
    // A close request: true goes on with the default processing (the window
    // is destroyed) at once.
    virtual bool OnClose() { return false; }
    virtual void OnShown() {}
    // The display measured the form: windows sized from their form may size
    // themselves again.
    virtual void OnFormMeasured() {}
    // A view method by name; true when the name is one of the window's.
    virtual bool HandleViewMethod(const std::string& name, const std::vector<Platform::Html::Value>& args,
                                  Platform::Html::Value& result);

    // EventHandler (the window-level handler): `view` method calls.
    bool OnScriptCall(const Platform::Html::Element& self, const std::string& name,
                      const std::vector<Platform::Html::Value>& args, Platform::Html::Value& result) override;
    // HostHandler.
    Platform::Html::Value OnHostCallback(Platform::Html::View& view, int channel,
                                         const Platform::Html::Value& value) override;
    void OnMinSizeMeasured(Platform::Html::View& view) override;

    Platform::Ui::WindowManager& Windows() const;

private:
    std::optional<std::int64_t> WindowProc(const Platform::Ui::Message& msg);
    void OnDestroyed();
    void TellFormItsSize();
    Platform::Html::Value ViewGetBizObj(const std::vector<Platform::Html::Value>& args);
    Platform::Html::Value ViewCreateBizObj(const std::vector<Platform::Html::Value>& args);
    void ViewBeginDrag(const std::vector<Platform::Html::Value>& args);
    void ViewDrop(const std::vector<Platform::Html::Value>& args);
    // The data a drag of the objects (an object or an array, and an
    // attribute path) carries; none without objects that can be dragged.
    static std::optional<std::string> DragDataOf(const std::vector<Platform::Html::Value>& args);
    // Drops the objects on the object of the window this one was opened
    // from, as a drag there would; false when that window is no longer open.
    bool ViewDropOnOpener(const std::vector<Platform::Html::Value>& args);

    ISciterWndContainer* container_;
    std::string formFile_;
    Core::IBizObjPtr obj_;
    WindowId hwnd_ = 0;
    std::unique_ptr<Platform::Html::View> view_;
    std::optional<Platform::Html::Value> bizObjScript_;  // the cached "QVBizObj" of obj_
    std::unordered_map<std::string, Platform::Html::Value> singletons_;  // by class name
    std::unique_ptr<SciterTitle> title_;
    std::unique_ptr<DragDropPair> dragDrop_;
    bool hostRegistered_ = false;
};

// An attribute of an element as text: the default when it is missing, else
// "String attribute '{}' not found in '{}'" (the name, the element's HTML).
std::string GetElementStringAttr(const Platform::Html::Element& el, std::string_view name,
                                 const std::optional<std::string>& fallback = std::nullopt);
// True exactly for the text "true"; a missing or empty attribute gives the default.
bool GetElementBoolAttr(const Platform::Html::Element& el, std::string_view name, bool fallback);

}  // namespace Visual
