#include "CoreObjLib/SelectAttr.h"

#include <cstdlib>

#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/QVExcept.h"

namespace Core {

namespace {
const std::string kNoText;
}

std::unique_ptr<IValue> ISelectAttr::Clone() const
{
    return std::make_unique<StringValue>(GetValueText());
}

bool ISelectAttr::IsEmpty() const
{
    GetValues();
    return currentId_ == kNone;
}

std::int64_t ISelectAttr::GetValueId() const
{
    GetValues();
    return currentId_;
}

void ISelectAttr::SetValueId(std::int64_t id)
{
    currentId_ = kNone;
    const std::string* text = &kNoText;
    if (id != kNone) {
        const SelectValues& values = GetValues();
        auto it = values.find(id);
        if (it == values.end()) {
            currentId_ = kNone;  // the values hook may have chosen something
            ThrowIdNotRegistered(id);
        }
        currentId_ = id;
        text = &it->second;
    }
    NotifyValueSet(*text, currentId_);
    SetModified(true);
}

const std::string& ISelectAttr::GetValueText() const
{
    const SelectValues& values = GetValues();
    if (currentId_ == kNone)
        return kNoText;
    auto it = values.find(currentId_);
    if (it == values.end())
        ThrowIdNotRegistered(currentId_);
    return it->second;
}

void ISelectAttr::SetValueText(const std::string& text, bool silent)
{
    if (text.empty()) {
        currentId_ = kNone;
        if (!silent) {
            NotifyValueSet(text, kNone);
            SetModified(true);
        }
        return;
    }
    // Looked up first: a text that is not a value leaves the choice as it was.
    const SelectValues& values = GetValues();
    auto match = values.begin();
    while (match != values.end() && match->second != text)
        ++match;
    if (match == values.end()) {
        if (PassUnknownText(text))
            return;
        QV_THROW("Value '{}' not register for attribute '{}' of object '{}'", text, AttrName(), OwnerClassName());
    }
    const std::int64_t found = match->first;
    currentId_ = found;
    if (silent)
        return;
    NotifyValueSet(text, found);
    SetModified(true);
}

void ISelectAttr::SetValueList(const std::vector<std::string>& texts, const std::string& current)
{
    // The new list is built aside: current may be one of the old values'
    // texts (the attribute's own GetValueText()).
    SelectValues values;
    std::int64_t chosen = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto id = static_cast<std::int64_t>(i);
        values.emplace(id, texts[i]);
        if (texts[i] == current)
            chosen = id;
    }
    values_.swap(values);
    currentId_ = chosen;
    SetModified(true);
}

void ISelectAttr::GetValueTexts(std::vector<std::string>& out) const
{
    for (const auto& [id, text] : GetValues())
        out.push_back(text);
}

void ISelectAttr::FillFromDescription(Meta::ISelectAttrInfo& info, SelectValues& values, std::int64_t& id)
{
    id = info.GetDefaultId();
    values = info.GetValues();
}

void ISelectAttr::ThrowIdNotRegistered(std::int64_t id) const
{
    QV_THROW("Value ID='{}' not register for attribute '{}' of object '{}'", id, AttrName(), OwnerClassName());
}

const std::string& ISelectAttr::AttrName() const
{
    return GetOwner()->GetClassInfo().GetAttrInfoById(GetID()).GetName();
}

const std::string& ISelectAttr::OwnerClassName() const
{
    return GetOwner()->GetClassName();
}

namespace Meta {

ISelectAttrInfo& ISelectAttrInfo::AddValue(std::int64_t id, const std::string& text, bool makeDefault)
{
    values_.try_emplace(id, text);
    if (makeDefault)
        defaultId_ = id;
    return *this;
}

ISelectAttrInfo& ISelectAttrInfo::UseEnumSection()
{
    defaultId_ = 0;
    fromEnumSection_ = true;
    return *this;
}

std::int64_t ISelectAttrInfo::GetDefaultId()
{
    if (defaultId_ == ISelectAttr::kNone && !values_.empty())
        defaultId_ = values_.begin()->first;
    return defaultId_;
}

const SelectValues& ISelectAttrInfo::GetValues()
{
    if (values_.empty() && fromEnumSection_) {
        for (const auto& [name, text] : GetClassInfo()->GetStrings().GetEnumSection(GetName()))
            values_.try_emplace(std::strtoll(name.c_str(), nullptr, 10), text);
    }
    return values_;
}

}  // namespace Meta

}  // namespace Core
