#pragma once
// Tables of data compiled into the program by colvane_embed_resources().
#include <cstddef>
#include <string_view>

namespace Platform::System {

struct EmbeddedResource {
    const char* name;
    const char* type;
    const unsigned char* data;
    unsigned long size;
};

// The program's own resources (Resources/), ended by a null entry.
extern const EmbeddedResource kEmbeddedResources[];

// Finds name and type in a table, ignoring case; nullptr when missing.
const EmbeddedResource* FindEmbedded(std::string_view name, std::string_view type,
                                     const EmbeddedResource* table = kEmbeddedResources);

}  // namespace Platform::System
