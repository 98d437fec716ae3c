// The gumbo front end: turns gumbo's tree into ours.
#include "Platform/Html/Detail/Node.h"
#include "Platform/Html/Document.h"
#include "Platform/Html/Element.h"

#include <gumbo.h>

#include <memory>

namespace Platform::Html::Detail {
namespace {

struct OutputDeleter {
    void operator()(GumboOutput* o) const { gumbo_destroy_output(&kGumboDefaultOptions, o); }
};

std::string TagName(const GumboElement& e)
{
    if (e.tag != GUMBO_TAG_UNKNOWN)
        return gumbo_normalized_tagname(e.tag);
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    return LowerAscii(std::string_view(piece.data, piece.length));
}

bool DropsWhitespace(std::string_view tag)
{
    return tag == "table" || tag == "thead" || tag == "tbody" || tag == "tfoot" || tag == "tr" || tag == "select" ||
        tag == "html" || tag == "head" || tag == "colgroup";
}

void Convert(const GumboNode* g, Node* parent);

void ConvertChildren(const GumboVector& children, Node* parent)
{
    for (unsigned i = 0; i < children.length; ++i)
        Convert(static_cast<const GumboNode*>(children.data[i]), parent);
}

void Convert(const GumboNode* g, Node* parent)
{
    switch (g->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE: {
        if (g->type == GUMBO_NODE_WHITESPACE && DropsWhitespace(parent->tag))
            return;
        // Adjacent text (after an unwrapped implied element) merges.
        if (!parent->nodes.empty() && parent->nodes.back()->kind == Node::Kind::Text) {
            parent->nodes.back()->text += g->v.text.text;
            return;
        }
        AppendNode(parent, NewText(g->v.text.text));  // the parent holds the only use
        return;
    }
    case GUMBO_NODE_COMMENT: {
        Node* c = NewText(g->v.text.text);
        c->kind = Node::Kind::Comment;
        AppendNode(parent, c);
        return;
    }
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboElement& e = g->v.element;
        std::string tag = TagName(e);
        // An implied tbody would make rows grandchildren of their table.
        if (tag == "tbody" && (g->parse_flags & GUMBO_INSERTION_BY_PARSER)) {
            ConvertChildren(e.children, parent);
            return;
        }
        Node* n = NewElement(tag);
        for (unsigned i = 0; i < e.attributes.length; ++i) {
            auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
            n->attrs.push_back({LowerAscii(a->name), a->value});
        }
        InitStates(n);
        AppendNode(parent, n);
        ConvertChildren(e.children, n);
        return;
    }
    case GUMBO_NODE_DOCUMENT: ConvertChildren(g->v.document.children, parent); return;
    }
}

}  // namespace

void InitStates(Node* n)
{
    if (n->FindAttr("checked") || (n->tag == "option" && n->FindAttr("selected")))
        n->state |= State::Checked;
    if (n->FindAttr("disabled"))
        n->state |= State::Disabled;
    if (n->FindAttr("readonly"))
        n->state |= State::ReadOnly;
}

Node* ParsePage(std::string_view html)
{
    std::unique_ptr<GumboOutput, OutputDeleter> out(
        gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
    // A holder collects the converted root element(s).
    Node* holder = NewElement("#holder");
    AddUse(holder);
    Convert(out->root, holder);
    Node* root = nullptr;
    for (Node* c : holder->elems)
        if (c->tag == "html")
            root = c;
    if (!root) {
        root = NewElement("html");
        AddUse(root);
    } else {
        AddUse(root);
        RemoveFromParent(root);
    }
    ReleaseUse(holder);
    auto ensure = [root](std::string_view tag, bool first) {
        for (Node* c : root->elems)
            if (c->tag == tag)
                return;
        Node* n = NewElement(tag);
        if (first)
            InsertElementAt(root, n, 0);
        else
            AppendNode(root, n);
    };
    ensure("head", true);
    ensure("body", false);
    return root;
}

std::vector<Node*> ParseFragment(std::string_view html, std::string_view contextTag)
{
    GumboOptions options = kGumboDefaultOptions;
    GumboTag context = gumbo_tag_enum(std::string(contextTag).c_str());
    options.fragment_context = context == GUMBO_TAG_UNKNOWN ? GUMBO_TAG_DIV : context;
    std::unique_ptr<GumboOutput, OutputDeleter> out(gumbo_parse_with_options(&options, html.data(), html.size()));
    Node* holder = NewElement(contextTag);
    AddUse(holder);
    // The fragment's nodes are the children of the parser's root element.
    const GumboNode* root = out->root;
    if (root->type == GUMBO_NODE_ELEMENT)
        ConvertChildren(root->v.element.children, holder);
    std::vector<Node*> nodes;
    while (!holder->nodes.empty()) {
        Node* c = holder->nodes.front();
        AddUse(c);
        RemoveFromParent(c);
        nodes.push_back(c);
    }
    ReleaseUse(holder);
    return nodes;
}

}  // namespace Platform::Html::Detail
