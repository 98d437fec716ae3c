#include "Platform/Html/Patch.h"

#include <cstdio>

namespace Platform::Html {

std::string Describe(const Patch& p)
{
    // Appended, not "#" + std::to_string(...): GCC 12 wrongly sees an
    // overlapping copy in that form of operator+ when optimising (-Wrestrict).
    std::string node(1, '#');
    node += std::to_string(p.node);
    switch (p.kind) {
    case Patch::Kind::Reset: return "reset " + p.text.value_or("");
    case Patch::Kind::Attribute:
        return "attr " + node + " " + p.name + (p.text ? "=\"" + *p.text + "\"" : std::string(" removed"));
    case Patch::Kind::Text: return "text " + node + " \"" + p.text.value_or("") + "\"";
    case Patch::Kind::Content: return "content " + node + " " + p.text.value_or("");
    case Patch::Kind::Value: return "value " + node + " " + p.value.ToString();
    case Patch::Kind::State: {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%x", p.state);
        return "state " + node + " " + buf;
    }
    case Patch::Kind::Inserted: return "insert " + node + " @" + std::to_string(p.index) + " " + p.text.value_or("");
    case Patch::Kind::Detached: return "detach " + node;
    case Patch::Kind::Moved: {
        std::string s = "move " + node + " @" + std::to_string(p.index) + " [";
        for (std::size_t i = 0; i < p.order.size(); ++i) {
            if (i)
                s += ',';
            s += std::to_string(p.order[i]);
        }
        return s + "]";
    }
    case Patch::Kind::Update: return "update " + node;
    case Patch::Kind::ScrollIntoView: return "scroll " + node + (p.state ? " centred" : "");
    }
    return {};
}

}  // namespace Platform::Html
