#pragma once
// Data compiled into the program (Resources/<TYPE>/<NAME>.<ext>).
#include <string>
#include <string_view>

namespace Core::ResourceData {

// The whole content of the resource, byte for byte; name and type ignore case.
// Throws Core::QVExcept "Can't find resource '{}', type '{}'" when missing.
std::string Load(std::string_view name, std::string_view type);

}  // namespace Core::ResourceData
