#pragma once
// Internal: the tree nodes behind Element handles. Not for the program.
//
// Ownership: a node's use count counts the handles that refer to it plus one
// for its parent link. A node is freed when its count drops to zero. A parent
// keeps all its children in `nodes` (elements, text, comments) and its element
// children again in `elems`; each child keeps a hint of its position in both.
#include "Platform/Html/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Html {
class Document;
class EventHandler;
}  // namespace Platform::Html

namespace Platform::Html::Detail {

struct Attr {
    std::string name;
    std::string value;
};

struct Node {
    enum class Kind : std::uint8_t { Element, Text, Comment };

    Kind kind = Kind::Element;
    bool scriptListeners = false;  // a script registered event listeners on it
    bool hasWrapper = false;  // a script object stands for it in the cache
    bool offPage = false;  // a row no page holds (see OffPage.h)
    bool rowsStartOffPage = false;  // a table whose rows no page holds until one takes them
    std::uint32_t uses = 0;
    Node* parent = nullptr;
    Document* doc = nullptr;  // set while the node is in a document's tree
    // Where the node was last seen among its parent's children (all, and
    // elements only): hints, as children inserted or removed before it do
    // not renumber it. NodePos and ElemPos give the positions.
    mutable std::uint32_t nodePos = 0;
    mutable std::uint32_t elemPos = 0;
    std::uint64_t id = 0;
    std::uint64_t idSerial = 0;  // serial of the document that gave the id

    std::string tag;  // elements: lower case; text and comments: unused
    std::string text;  // text and comment nodes
    std::vector<Attr> attrs;
    std::vector<Node*> nodes;
    std::vector<Node*> elems;
    std::uint32_t state = 0;
    std::unique_ptr<Value> value;  // form controls: the current value once set
    std::vector<std::shared_ptr<EventHandler>> handlers;

    bool IsElement() const { return kind == Kind::Element; }
    const Attr* FindAttr(std::string_view name) const;
    Attr* FindAttr(std::string_view name);
};

void AddUse(Node* n) noexcept;
void ReleaseUse(Node* n) noexcept;
// New nodes have no use yet: the first AppendNode/InsertElementAt or handle takes it.
Node* NewElement(std::string_view tag);
Node* NewText(std::string_view text);

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept;
std::string LowerAscii(std::string_view s);

// Structural helpers that keep positions, documents and uses right. They
// record nothing: Element/Document do the recording.
void AppendNode(Node* parent, Node* child);  // child has no parent
void InsertElementAt(Node* parent, Node* child, std::size_t elemIndex);
void RemoveFromParent(Node* child);  // keeps the child alive for the caller
void RemoveAllChildren(Node* parent);
// The node's position among its parent's children (all, and elements only);
// 0 without a parent.
std::size_t NodePos(const Node* n);
std::size_t ElemPos(const Node* n);
void Reindex(Node* parent);

void AppendText(const Node* n, std::string& out);  // text content
void Serialize(const Node* n, std::string& out);  // outer HTML
void SerializeChildren(const Node* n, std::string& out);
// Element ids of the subtree (the node itself first), in document order.
void CollectIds(const Node* n, std::vector<std::uint64_t>& out);

}  // namespace Platform::Html::Detail
