#pragma once
// Display templates: text with placeholders "[path]" or "[path:format]" that
// name attributes of an object, e.g. "[Symbol.ExpDate:%d.%m.%Y]  [Symbol.Ticker]".
#include <memory>
#include <string>

namespace Core {

class IBizObj;

// The template with each placeholder replaced by the text of the attribute at
// its path (the format as for AttrConverter::AttrToString; none: the default
// text). A path through an empty link gives no text. A path that names no
// attribute, or one that ends at an association, throws.
std::string ExpandTemplate(const std::string& text, const std::shared_ptr<IBizObj>& obj);

}  // namespace Core
