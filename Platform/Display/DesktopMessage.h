// A page's message as the desktop reads it: the JSON object, its kind and,
// for a message about one of the page's windows, the window, the modifier
// keys and whether the window takes input now; shared by the desktop's
// sources that apply the page's messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/Display/Desktop.h"

namespace boost::json {
class object;
}

namespace Platform::Display {

struct Desktop::PageMessage {
    const boost::json::object& o;
    std::string_view t;  // the kind
    std::string& why;  // why the message was refused
    Ui::WindowId id{};
    std::uint32_t modifiers = 0;
    bool enabled = false;  // a disabled window (the owner of a modal dialog) takes no input
};

}  // namespace Platform::Display
