#pragma once
// The engine instance of one window: its document, its script environment
// (with a `view` object whose methods the program names), the behaviours of
// its elements, its host notifications and its window-level event handler.
//
// Loading a form: the document is parsed, the behaviours its elements name
// are attached (asking the host, which by default asks the engine's
// registry), then its <script> elements run in document order (inline or
// from "src"), then DocumentComplete is sent to the root. Script errors while
// loading are reported through Platform::Ui::ReportError and loading goes on.
//
// Scripts see: `document` (querySelector, querySelectorAll, getElementById,
// createElement, root, body, head), `$(sel)` and `$$(sel)`, `self` (the
// root), `view` (the program's methods, plus hostCallback(channel, value)),
// `console.log`/`console.error` (host callback channels 1 and 2), the
// element API (see Script/Dom.cpp) and the program's classes.
//
// UI thread only; destroy views before their engine.
#include "Platform/Html/Document.h"
#include "Platform/Html/Engine.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Html {

class View;

// The host's answers to the engine's notifications.
class HostHandler {
public:
    virtual ~HostHandler() = default;
    // The engine is about to load a URL (the form, its scripts and style
    // sheets): return its data, or nullopt to let the engine read the file.
    virtual std::optional<std::string> OnLoadData(View& view, const std::string& url) { return std::nullopt; }
    virtual void OnDataLoaded(View& view, const std::string& url) {}
    // An element asks for a behaviour by name; attach it and return true.
    // The default asks the engine's registry.
    virtual bool OnAttachBehavior(View& view, const Element& el, const std::string& name);
    // A script sent a value on a channel (console.log: 1, console.error: 2).
    virtual Value OnHostCallback(View& view, int channel, const Value& value) { return {}; }
    // A display measured the form's minimum size (View::SetMeasuredMinSize
    // with a size other than the one it had).
    virtual void OnMinSizeMeasured(View& view) {}
};

class View : public DocumentObserver {
public:
    explicit View(Engine& engine, std::uint64_t window = 0);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    static View* FromDocument(const Document& doc);

    Engine& GetEngine() const { return engine_; }
    std::uint64_t Window() const { return window_; }
    void SetWindow(std::uint64_t window) { window_ = window; }
    Document& GetDocument() { return doc_; }
    const Document& GetDocument() const { return doc_; }
    Element Root() const { return doc_.Root(); }
    // The URL (file path) of the loaded form; empty for HTML text.
    const std::string& Url() const { return url_; }
    bool IsLoaded() const { return loaded_; }

    void SetHost(HostHandler* host) { host_ = host; }  // not owned
    HostHandler* Host() const { return host_; }
    // The window-level handler; it also answers `view` method calls
    // (OnScriptCall with the root element). Not owned.
    void SetEventHandler(EventHandler* handler) { doc_.SetWindowHandler(handler); }
    EventHandler* GetEventHandler() const { return doc_.WindowHandler(); }
    // The names scripts can call on `view`.
    void SetViewMethods(std::vector<std::string> names);
    const std::vector<std::string>& ViewMethods() const { return viewMethods_; }

    // A form file (relative to the engine's forms folder, or a file:// URL).
    bool LoadFile(std::string_view pathOrUrl);
    // HTML text; relative links resolve against baseUrl (or the forms folder).
    bool LoadHtml(std::string_view html, std::string_view baseUrl = {});
    // Empties the document and drops its scripts.
    void Unload();

    // The size the form needs: the body's "width" and "height" attributes
    // when given, else an estimate: 7 px per character of the longest line
    // of text (a table row counts as one line: its cells' texts plus 12 px
    // each), 150 px per form control on a line, plus 16 px of margins,
    // between 100 and 1920; the height is 20 px per line (table rows, and
    // block elements or controls with text of their own) plus 16 px, at
    // least 40.
    // A display that lays the form out for real reports the measured size,
    // which then replaces the estimate (0 clears it).
    int MinWidth() const;
    int MinHeight(int width) const;
    bool HasMeasuredMinSize() const { return measuredWidth_ > 0 && measuredHeight_ > 0; }
    void SetMeasuredMinSize(int width, int height)
    {
        if (width == measuredWidth_ && height == measuredHeight_)
            return;
        measuredWidth_ = width;
        measuredHeight_ = height;
        if (host_)
            host_->OnMinSizeMeasured(*this);
    }

    // Calls a global function of the document's scripts; nullopt when there
    // is none. Script errors throw Script::ScriptError.
    std::optional<Value> CallFunction(std::string_view name, const std::vector<Value>& args);
    // Runs code in the document's script environment.
    Value Eval(std::string_view code, std::string_view fileName = "eval");

    // From scripts: `view.NAME(...)` and `view.hostCallback(...)`.
    Value CallViewMethod(const std::string& name, const std::vector<Value>& args);
    Value HostCallback(int channel, const Value& value);

    // DocumentObserver.
    void SubtreeConnected(const Element& top) override;
    void SubtreeDisconnecting(const Element& top) override;
    bool DispatchToScript(const Element& self, Event& e) override;

    // Behaviour names an element asks for (attribute, inline style, rules).
    std::vector<std::string> BehaviorNames(const Element& el) const;

private:
    bool Load(std::string_view html, std::string url);
    void CollectStyleRules();
    void RunScripts();
    void AttachBehaviors(Detail::Node* node);

    Engine& engine_;
    std::uint64_t window_;
    Document doc_;
    HostHandler* host_ = nullptr;
    std::vector<std::string> viewMethods_;
    std::string url_;
    bool loaded_ = false;
    int measuredWidth_ = 0;
    int measuredHeight_ = 0;
    bool scriptContext_ = false;
    struct Rule {
        std::shared_ptr<const class Selector> selector;
        std::vector<std::string> names;
    };
    std::vector<Rule> rules_;
    struct Attached {
        std::vector<std::string> names;
        std::vector<std::shared_ptr<EventHandler>> handlers;
    };
    std::map<Detail::Node*, Attached> attached_;
};

}  // namespace Platform::Html
