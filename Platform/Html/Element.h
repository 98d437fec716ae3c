#pragma once
// Elements of a document, reached through handles. A handle keeps its element
// alive (a use count): an element lives while it is in a document tree or
// while any handle refers to it, so a detached element stays valid and can be
// inserted again. Handles compare equal when they name the same element.
//
// Every change made through a handle to an element that is in a document is
// recorded in that document's patch list (see Patch.h). UI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Html {

class Value;
class Document;
class View;
class EventHandler;
namespace Detail {
struct Node;
}

// Element states (bit values as the original engine numbered them).
namespace State {
inline constexpr std::uint32_t Link = 0x1;
inline constexpr std::uint32_t Hover = 0x2;
inline constexpr std::uint32_t Active = 0x4;
inline constexpr std::uint32_t Focus = 0x8;
inline constexpr std::uint32_t Visited = 0x10;
inline constexpr std::uint32_t Current = 0x20;
inline constexpr std::uint32_t Checked = 0x40;
inline constexpr std::uint32_t Disabled = 0x80;
inline constexpr std::uint32_t ReadOnly = 0x100;
inline constexpr std::uint32_t Expanded = 0x200;
inline constexpr std::uint32_t Collapsed = 0x400;
inline constexpr std::uint32_t Incomplete = 0x800;
inline constexpr std::uint32_t Focusable = 0x2000;
inline constexpr std::uint32_t Empty = 0x40000;
inline constexpr std::uint32_t Busy = 0x80000;
inline constexpr std::uint32_t Pressed = 0x4000000;
inline constexpr std::uint32_t Popup = 0x8000000;
}  // namespace State

class Element {
public:
    Element() noexcept : node_(nullptr) {}
    explicit Element(Detail::Node* node);  // takes a use of node (may be null)
    Element(const Element& o);
    Element(Element&& o) noexcept : node_(o.node_) { o.node_ = nullptr; }
    Element& operator=(const Element& o);
    Element& operator=(Element&& o) noexcept;
    ~Element();

    // A new element outside any document, optionally with text content.
    static Element Create(std::string_view tag, std::string_view text = {});

    explicit operator bool() const { return node_ != nullptr; }
    bool IsValid() const { return node_ != nullptr; }
    friend bool operator==(const Element& a, const Element& b) { return a.node_ == b.node_; }
    Detail::Node* Raw() const { return node_; }

    std::string Tag() const;  // lower case
    // The document whose tree holds the element (nullptr when detached).
    Document* GetDocument() const;
    // The view showing that document (nullptr without one).
    View* GetView() const;
    // The host window of that view (0 without one).
    std::uint64_t Window() const;
    // Stable id of the element inside its document's patch list (0 until the
    // element first joins a document tree).
    std::uint64_t Id() const;

    // Attributes; names ignore ASCII case, values keep theirs.
    std::optional<std::string> GetAttribute(std::string_view name) const;
    std::string Attribute(std::string_view name, std::string_view fallback = {}) const;
    bool HasAttribute(std::string_view name) const;
    void SetAttribute(std::string_view name, std::string_view value);
    void RemoveAttribute(std::string_view name);
    std::size_t AttributeCount() const;
    std::string AttributeName(std::size_t i) const;
    std::string AttributeValue(std::size_t i) const;

    // Text content of the element and its descendants; setting it replaces
    // every child with one text node.
    std::string Text() const;
    void SetText(std::string_view text);
    std::string InnerHtml() const;
    std::string OuterHtml() const;
    // Replaces the content with parsed HTML.
    void SetInnerHtml(std::string_view html);

    // The value: text inputs, password, hidden and textarea give their text
    // (a string); number inputs a number (or undefined when empty);
    // checkboxes and radios their checked state (a bool); a select the value
    // (or text) of its selected option; any other element its text. Setting
    // follows the same rules; for other elements the value's text form
    // becomes the text.
    Value GetValue() const;
    void SetValue(const Value& v);

    std::uint32_t GetState() const;
    bool HasState(std::uint32_t bits) const { return (GetState() & bits) == bits; }
    // Sets then clears bits; recorded when the state changes.
    void SetState(std::uint32_t set, std::uint32_t clear = 0);

    // Element children only (text nodes are not counted).
    Element Parent() const;
    std::size_t ChildCount() const;
    Element Child(std::size_t i) const;  // null when out of range
    std::size_t Index() const;  // among the parent's element children
    Element Root() const;  // the top of the tree holding the element
    std::vector<Element> Children() const;

    // Inserts child (detaching it from where it was) at an element index;
    // an index past the end appends.
    void Insert(const Element& child, std::size_t index);
    void Append(const Element& child);
    // Takes the element out of its parent; it stays valid while handles exist.
    void Detach();
    // Stable sort of the element children [first, last) (last past the end
    // means the end); comparator < 0 puts a before b. A comparator that
    // changes the children (inserts, detaches, moves) makes the sort throw
    // std::logic_error and leaves them as the comparator left them.
    void SortChildren(std::size_t first, std::size_t last,
                      const std::function<int(const Element& a, const Element& b)>& comparator);

    // Layout requests of a displayed document; here they are recorded only.
    void Update();
    void ScrollIntoView();

    // Selectors (see Selector.h): every match among the descendants, in
    // document order; the first match or a null element. An unsupported
    // selector throws SelectorError.
    std::vector<Element> SelectAll(std::string_view selector) const;
    Element Select(std::string_view selector) const;
    bool Matches(std::string_view selector) const;
    // The nearest ancestor-or-self that matches.
    Element SelectParent(std::string_view selector) const;

    // Native event handlers (behaviours). The element shares ownership.
    void AttachHandler(std::shared_ptr<EventHandler> handler);
    void DetachHandler(const EventHandler* handler);
    std::vector<std::shared_ptr<EventHandler>> Handlers() const;

    // Sends a behaviour event now (sinking then bubbling); true when handled.
    bool SendEvent(std::uint32_t cmd, const Element& source = {}, std::uint64_t reason = 0);
    // Queues a behaviour event for the UI loop; it is delivered when the
    // element is still in a document then.
    void PostEvent(std::uint32_t cmd, const Element& source = {}, std::uint64_t reason = 0);
    // An engine method on the element's behaviours (Method::DoClick clicks
    // it). True when accepted.
    bool CallBehaviorMethod(std::uint32_t method);
    bool Click();
    // A named script-callable method of the element's native behaviours;
    // nullopt when none handled it.
    std::optional<Value> CallBehaviorScriptMethod(std::string_view name, const std::vector<Value>& args);
    // Calls the script function property `name` of the element's script
    // object; nullopt when there is no such function. A script error is
    // thrown as Script::ScriptError.
    std::optional<Value> CallScriptMethod(std::string_view name, const std::vector<Value>& args);
    // Whether the element's script object has a function property `name`.
    bool HasScriptMethod(std::string_view name) const;

    // Internal: the node with one use taken away from this handle.
    Detail::Node* Release()
    {
        auto* n = node_;
        node_ = nullptr;
        return n;
    }

private:
    Detail::Node* node_;
};

struct ElementHash {
    std::size_t operator()(const Element& e) const noexcept { return std::hash<const void*>()(e.Raw()); }
};

}  // namespace Platform::Html
