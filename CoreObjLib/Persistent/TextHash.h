#pragma once
// Hash for maps keyed by text that are looked up by std::string_view
// without building a std::string.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace Core::Persistent {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

}  // namespace Core::Persistent
