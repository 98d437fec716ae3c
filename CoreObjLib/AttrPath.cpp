#include "CoreObjLib/AttrPath.h"

#include <string_view>

#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/QVExcept.h"

namespace Core {

AttrPath::AttrPath(const char* text) : text_(text ? text : "")
{}

AttrPath::AttrPath(std::string text) : text_(std::move(text))
{}

AttrPath::AttrPath(std::vector<std::uint8_t> ids) : position_(-1), ids_(std::move(ids))
{}

IAttr* AttrPath::GetValue(const IBizObjPtr& obj)
{
    return Walk(obj, nullptr);
}

IAttr* AttrPath::GetAttr(const IBizObjPtr& obj, const AttrSlot& handler)
{
    return Walk(obj, &handler);
}

IAttr* AttrPath::Walk(const IBizObjPtr& obj, const AttrSlot* handler)
{
    if (!obj)
        return nullptr;
    if (position_ == -1)
        return WalkIds(obj, handler);
    if (position_ == 0)
        return WalkNames(obj, handler, false);
    // An earlier walk stopped at an empty link: the resolved part by ids, the
    // rest by names from the object that the link now holds.
    IAttr* last = WalkIds(obj, handler);
    if (!last)
        return nullptr;
    IBizObjPtr next = last->GetObject();
    if (!next)
        return nullptr;
    return WalkNames(next, handler, true);
}

IAttr* AttrPath::WalkIds(const IBizObjPtr& obj, const AttrSlot* handler) const
{
    IAttr* current = nullptr;
    IBizObjPtr object = obj;
    for (std::uint8_t id : ids_) {
        if (current) {
            object = current->GetObject();
            if (!object)
                return nullptr;
        }
        IAttr& attr = object->GetAttr(id);
        if (handler)
            attr.Subscribe(*handler);
        current = &attr;
    }
    return current;
}

IAttr* AttrPath::WalkNames(IBizObjPtr object, const AttrSlot* handler, bool continuing)
{
    std::size_t offset = continuing ? static_cast<std::size_t>(position_) : 0;
    IAttr* current = nullptr;
    for (;;) {
        const std::size_t dot = text_.find('.', offset);
        const std::string_view name =
            std::string_view(text_).substr(offset, dot == std::string::npos ? std::string_view::npos : dot - offset);
        if (current) {
            object = current->GetObject();
            if (!object)
                return nullptr;
        }
        Meta::IAttrInfo* info = object->GetClassInfo().GetAttrInfoByName(name, true);
        IAttr& attr = info->GetAttr(*object);
        if (handler)
            attr.Subscribe(*handler);
        ids_.push_back(info->GetID());
        if (dot == std::string::npos) {
            position_ = -1;
            return &attr;
        }
        offset = dot + 1;
        position_ = static_cast<int>(offset);
        current = &attr;
    }
}

const Meta::IClassInfo& AttrPath::TargetOf(const Meta::IAttrInfo& previous) const
{
    const auto* assoc = dynamic_cast<const Meta::IO2OAssocInfo*>(&previous);
    if (previous.GetType() != vtOne2OneAssoc || !assoc)
        QV_THROW("Wrong attr '{}' in attrpath '{}'", previous.GetName(), ToString());
    return assoc->GetTargetClassInfo();
}

const Meta::IAttrInfo* AttrPath::GetAttrInfo(const Meta::IClassInfo& classInfo)
{
    if (position_ == 0)
        return InfoNames(&classInfo, nullptr);
    const Meta::IClassInfo* cls = &classInfo;
    const Meta::IAttrInfo* previous = nullptr;
    for (std::uint8_t id : ids_) {
        if (previous)
            cls = &TargetOf(*previous);
        previous = &cls->GetAttrInfoById(id);
    }
    if (position_ == -1)
        return previous;
    return InfoNames(cls, previous);
}

const Meta::IAttrInfo* AttrPath::InfoNames(const Meta::IClassInfo* cls, const Meta::IAttrInfo* previous)
{
    std::size_t offset = position_ > 0 ? static_cast<std::size_t>(position_) : 0;
    for (;;) {
        const std::size_t dot = text_.find('.', offset);
        const std::string_view name =
            std::string_view(text_).substr(offset, dot == std::string::npos ? std::string_view::npos : dot - offset);
        if (previous)
            cls = &TargetOf(*previous);
        const Meta::IAttrInfo* info = cls->GetAttrInfoByName(name, true);
        ids_.push_back(info->GetID());
        if (dot == std::string::npos) {
            position_ = -1;
            return info;
        }
        offset = dot + 1;
        position_ = static_cast<int>(offset);
        previous = info;
    }
}

std::string AttrPath::ToString() const
{
    if (!text_.empty() || ids_.empty())
        return text_;
    std::string text;
    for (std::uint8_t id : ids_) {
        if (!text.empty())
            text += '.';
        text += std::to_string(static_cast<unsigned>(id));
    }
    return text;
}

}  // namespace Core
