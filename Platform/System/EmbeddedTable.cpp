#include "Platform/System/EmbeddedTable.h"

#include <strings.h>

namespace Platform::System {
namespace {
bool EqualNoCase(std::string_view a, const char* b)
{
    std::string_view bv(b);
    return a.size() == bv.size() && ::strncasecmp(a.data(), b, a.size()) == 0;
}
}  // namespace

const EmbeddedResource* FindEmbedded(std::string_view name, std::string_view type, const EmbeddedResource* table)
{
    for (const EmbeddedResource* r = table; r && r->name; ++r)
        if (EqualNoCase(name, r->name) && EqualNoCase(type, r->type))
            return r;
    return nullptr;
}

}  // namespace Platform::System
