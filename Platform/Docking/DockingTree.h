// The tree of splits and groups behind a docking control: the helpers its
// sources share (finding, measuring and tidying nodes).
#pragma once

#include "Platform/Automation/ComError.h"
#include "Platform/Docking/DockingControl.h"
#include "Platform/Docking/Layout.h"
#include "Platform/Ui/Geometry.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Platform::Docking {

inline constexpr const char* kDockingControlSource = "Docking";

[[noreturn]] inline void Refuse(std::int32_t result, const std::string& why)
{
    throw Automation::ComError(result, why);
}

inline bool Vertical(Side s)
{
    return s == Side::Top || s == Side::Bottom;
}
inline bool Before(Side s)
{
    return s == Side::Left || s == Side::Top;
}

inline int Overhead(std::size_t panes)
{
    return Metrics::Caption + (panes > 1 ? Metrics::TabStrip : 0);
}

inline Node* FindGroup(Node& n, int id)
{
    if (n.kind == Node::Kind::Tabs)
        return n.Contains(id) ? &n : nullptr;
    for (Node& c : n.children)
        if (Node* g = FindGroup(c, id))
            return g;
    return nullptr;
}

inline Node* FindSplit(Node& n, int uid)
{
    if (n.kind != Node::Kind::Split)
        return nullptr;
    if (n.uid == uid)
        return &n;
    for (Node& c : n.children)
        if (Node* s = FindSplit(c, uid))
            return s;
    return nullptr;
}

// The split that holds a node directly, or null at the root.
inline Node* ParentOf(Node& root, const Node* target)
{
    for (Node& c : root.children) {
        if (&c == target)
            return &root;
        if (Node* p = ParentOf(c, target))
            return p;
    }
    return nullptr;
}

// Levels of splits down to the deepest group.
inline int Depth(const Node& n)
{
    int deepest = 0;
    for (const Node& c : n.children)
        deepest = std::max(deepest, Depth(c));
    return n.kind == Node::Kind::Split ? deepest + 1 : 0;
}

// Levels of splits above a node, or -1 when it is not under the root.
inline int LevelOf(const Node& root, const Node* target, int level = 0)
{
    if (&root == target)
        return level;
    for (const Node& c : root.children)
        if (const int l = LevelOf(c, target, level + 1); l >= 0)
            return l;
    return -1;
}

[[noreturn]] inline void TooDeep()
{
    throw Automation::ComError(Automation::Result::InvalidArg, "The panes would be nested too deeply there");
}

inline bool IsEmpty(const Node& n)
{
    return (n.kind == Node::Kind::Tabs && n.panes.empty()) || (n.kind == Node::Kind::Split && n.children.empty());
}

inline void NormalizeNode(Node& n)
{
    if (n.kind == Node::Kind::Tabs) {
        if (!n.panes.empty() && std::find(n.panes.begin(), n.panes.end(), n.selected) == n.panes.end())
            n.selected = n.panes.front();
        return;
    }
    if (n.kind != Node::Kind::Split)
        return;
    for (Node& c : n.children)
        NormalizeNode(c);
    std::erase_if(n.children, IsEmpty);
    // A split of one part is that part; a part split the same way merges in.
    if (n.children.size() == 1) {
        Node only = std::move(n.children.front());
        only.size = n.size;
        n = std::move(only);
        return;
    }
    std::vector<Node> flat;
    for (Node& c : n.children) {
        if (c.kind == Node::Kind::Split && c.vertical == n.vertical && !c.HasClient()) {
            for (Node& g : c.children)
                flat.push_back(std::move(g));
        } else {
            flat.push_back(std::move(c));
        }
    }
    n.children = std::move(flat);
}

inline void RemoveIds(Node& n, const std::vector<int>& ids)
{
    if (n.kind == Node::Kind::Tabs) {
        std::erase_if(n.panes, [&](int p) { return std::find(ids.begin(), ids.end(), p) != ids.end(); });
        return;
    }
    for (Node& c : n.children)
        RemoveIds(c, ids);
}

inline void AssignUids(Node& n, const std::function<int()>& next)
{
    if (n.kind != Node::Kind::Client)
        n.uid = next();
    for (Node& c : n.children)
        AssignUids(c, next);
}

inline Ui::Rect Inset(const Ui::Rect& r, int by)
{
    return {r.left + by, r.top + by, std::max(r.left + by, r.right - by), std::max(r.top + by, r.bottom - by)};
}

}  // namespace Platform::Docking
