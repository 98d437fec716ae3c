#pragma once
// The display page's files, compiled into the program.
#include <string_view>

namespace Platform::Display {

struct ClientFile {
    const char* name;
    const unsigned char* data;
    unsigned long size;
};
// Ends with an entry whose name is null.
extern const ClientFile kClientFiles[];

inline const ClientFile* FindClientFile(std::string_view name)
{
    for (const ClientFile* f = kClientFiles; f->name; ++f)
        if (name == f->name)
            return f;
    return nullptr;
}

}  // namespace Platform::Display
