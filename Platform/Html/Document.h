#pragma once
// A document: the element tree of one form, its focus, its event dispatch,
// the simulated user input of a headless window and its patch list.
//
// A document always has a root ("html") with "head" and "body". LoadHtml
// parses a whole page with gumbo; tables keep their rows as direct children
// (the parser's implied "tbody" is not kept; an explicit one is).
//
// UI thread only.
#include "Platform/Html/Element.h"
#include "Platform/Html/Events.h"
#include "Platform/Html/Patch.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Ui {
class UiLoop;
}

namespace Platform::Html {

// What a document tells the view that shows it.
class DocumentObserver {
public:
    virtual ~DocumentObserver() = default;
    // A subtree joined the document tree (after its Inserted patch).
    virtual void SubtreeConnected(const Element& top) {}
    // A subtree is about to leave the document tree.
    virtual void SubtreeDisconnecting(const Element& top) {}
    // Script listeners of an element (only for elements that have some).
    virtual bool DispatchToScript(const Element& self, Event& e) { return false; }
};

class Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Replaces the whole content (recorded as one Reset patch).
    void LoadHtml(std::string_view html);
    // An empty page.
    void Clear();

    Element Root() const;
    Element Head() const;
    Element Body() const;
    Element CreateElement(std::string_view tag, std::string_view text = {}) const { return Element::Create(tag, text); }
    // Selectors over the whole document (the root included).
    std::vector<Element> SelectAll(std::string_view selector) const;
    Element Select(std::string_view selector) const;
    // The element with a patch id (0 or unknown: null).
    Element FindById(std::uint64_t id) const;

    // Simulated user input. Each returns whether the event was handled.
    // Click: focus moves to the nearest focusable element; a mouse click is
    // dispatched; unless a handler consumed it while sinking, the default
    // action follows:
    // checkboxes toggle, radios check themselves and uncheck their group,
    // options select themselves, buttons and links send ButtonClick (and
    // ButtonStateChanged for checkboxes and radios), a header cell of a table
    // sends TableHeaderClick to the table (reason: cell index, source: the
    // cell), any other cell makes its row current (Ctrl toggles the row's
    // checked state) and sends TableRowClick (source: the row). Disabled
    // elements (or inside disabled ones) ignore input. `data` travels with
    // the mouse event: a click inside a drawing carries the pointer as
    // {x, y}, in pixels from the drawing's top-left corner.
    bool Click(const Element& el, std::uint32_t modifiers = 0, const Value& data = {});
    // Double click: a mouse double click, then TableRowDoubleClick for a body
    // row of a table (reason: cell index, source: the row).
    bool DoubleClick(const Element& el, std::uint32_t modifiers = 0, const Value& data = {});
    // A button pressed or released, or the pointer moved (Mouse::Down, Up,
    // Move) over a drawing, or the wheel turned over an element that takes
    // it (Mouse::Wheel): only the mouse event, no default action. `data`
    // carries {x, y, button} (button: 0 left, 1 middle, 2 right), and for
    // the wheel {steps} (notches, positive down the page).
    bool Pointer(const Element& el, std::uint32_t cmd, std::uint32_t modifiers, const Value& data);
    // Keys go to the focused element (the root when none has focus or the
    // focused one is disabled).
    bool KeyDown(std::uint32_t keyCode, std::uint32_t modifiers = 0);
    bool KeyUp(std::uint32_t keyCode, std::uint32_t modifiers = 0);
    bool KeyChar(std::uint32_t charCode, std::uint32_t modifiers = 0);
    // The user typed or chose a value: the value changes and
    // EditValueChanging (the text is being typed: scripts hear "input") or,
    // for a select, SelectSelectionChanged (a choice made: "change") is sent.
    bool UserInput(const Element& el, const Value& v);

    Element Focus() const { return focus_; }
    void SetFocus(const Element& el);

    // Dispatches an event to e.target (see Events.h for the phases).
    bool Dispatch(Event& e);

    // The window-level handler: sees every event first (sinking) and last
    // (bubbling). Not owned.
    void SetWindowHandler(EventHandler* handler) { windowHandler_ = handler; }
    EventHandler* WindowHandler() const { return windowHandler_; }
    void SetObserver(DocumentObserver* observer) { observer_ = observer; }
    DocumentObserver* Observer() const { return observer_; }

    // Posted events go through the UI loop of the view that shows the
    // document. Post returns false when the loop is shut down, and when the
    // document has no loop (reported as an error): the work is dropped unrun.
    void SetLoop(Ui::UiLoop* loop) { loop_ = loop; }
    Ui::UiLoop* Loop() const { return loop_; }
    bool Post(std::function<void()> work);

    // The patch list.
    bool IsRecording() const { return recording_; }
    void SetRecording(bool on) { recording_ = on; }
    const std::vector<Patch>& Patches() const { return patches_; }
    std::vector<Patch> TakePatches();
    void ClearPatches() { patches_.clear(); }

    // Internal, for elements.
    void Record(Patch&& p)
    {
        if (!recording_)
            return;
        // The first change since the patches were last taken tells the loop.
        if (patches_.empty())
            NoteFirstPatch();
        patches_.push_back(std::move(p));
    }
    void Connect(Detail::Node* top);
    void NotifyConnected(Detail::Node* top);
    void Disconnect(Detail::Node* top);
    std::uint64_t Serial() const { return serial_; }

private:
    void NoteFirstPatch();
    void SetRoot(Detail::Node* root);
    bool DefaultClick(const Element& el, std::uint32_t modifiers);
    bool DispatchKey(std::uint32_t cmd, std::uint32_t code, std::uint32_t modifiers);
    bool CallHandlers(const Element& el, Event& e);
    bool CallWindowHandler(Event& e);

    Detail::Node* root_ = nullptr;
    std::uint64_t serial_;
    std::uint64_t nextId_ = 1;
    Element focus_;
    EventHandler* windowHandler_ = nullptr;
    DocumentObserver* observer_ = nullptr;
    Ui::UiLoop* loop_ = nullptr;
    bool recording_ = true;
    std::vector<Patch> patches_;
};

namespace Detail {
// gumbo front end: a whole page (its "html" element, with one use taken), or
// the nodes of a fragment parsed in the context of a tag (each with one use).
Node* ParsePage(std::string_view html);
std::vector<Node*> ParseFragment(std::string_view html, std::string_view contextTag);
// Initial states from attributes (checked, selected, disabled, readonly).
void InitStates(Node* n);
}  // namespace Detail

}  // namespace Platform::Html
