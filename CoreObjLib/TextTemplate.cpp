#include "CoreObjLib/TextTemplate.h"

#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/AttrPath.h"

namespace Core {

std::string ExpandTemplate(const std::string& text, const std::shared_ptr<IBizObj>& obj)
{
    enum class State { Outside, Path, Format };
    State state = State::Outside;
    std::string result;
    std::string current;
    std::string path;
    for (char c : text) {
        if (c == '[') {
            result += current;
            current.clear();
            state = State::Path;
        } else if (c == ':' && state == State::Path) {
            path = std::move(current);
            current.clear();
            state = State::Format;
        } else if (c == ']') {
            const bool withFormat = !path.empty();
            AttrPath attrPath(withFormat ? path : current);
            if (IAttr* attr = attrPath.GetValue(obj)) {
                std::string value;
                AttrConverter::AttrToString(attr, value, withFormat ? current : std::string());
                result += value;
            }
            current.clear();
            path.clear();
            state = State::Outside;
        } else {
            current += c;
        }
    }
    result += current;
    return result;
}

}  // namespace Core
