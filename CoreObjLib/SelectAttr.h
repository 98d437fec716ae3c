#pragma once
// Selection attributes: one choice out of a list of values, each a 64-bit id
// with a display text; -1 means nothing is chosen. The list is declared with
// the attribute (values added in code, or the strings of the class's string
// section named like the attribute), and an owner may supply or rewrite an
// object's own list through a hook. Forms choose by text, code by id.
//
//   Core::SelectAttr<Calculator, 4> LookupType;
//   COLVANE_ATTR(d, LookupType).UseEnumSection();
//   COLVANE_ATTR(d, Side).AddValue(0, "Buy", true).AddValue(1, "Sell");
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/IAttr.h"
#include "CoreObjLib/Meta/IAttrInfo.h"

namespace Core {

namespace Meta {
class ISelectAttrInfo;
}

// Values of a selection: id -> text, ascending by id.
using SelectValues = std::map<std::int64_t, std::string>;

class ISelectAttr : public IAttr {
public:
    static constexpr ValueType kTypeCode = vtSelectAttr;
    static constexpr std::int64_t kNone = -1;

    ValueType GetType() const override { return vtSelectAttr; }
    // A text value with the chosen text.
    std::unique_ptr<IValue> Clone() const override;
    const std::string& GetString() const override { return GetValueText(); }
    void SetString(const std::string& text, bool silent = false) override { SetValueText(text, silent); }
    // True when nothing is chosen (after the values were taken).
    bool IsEmpty() const override;
    void Clear() override { SetValueText(std::string(), false); }

    // This object's values: the owner's values hook runs first; an empty list
    // is filled from the description, and the current id becomes the
    // description's default then.
    virtual SelectValues& GetValues() const = 0;
    // Calls the owner's value-set hook, if any.
    virtual void NotifyValueSet(const std::string& text, std::int64_t id) = 0;
    // Asks the owner's unknown-text hook whether a text that is not among the
    // values may be passed over (the choice kept); false without a hook.
    virtual bool PassUnknownText(const std::string& text) = 0;

    std::int64_t GetValueId() const;
    // Chooses by id (-1: nothing). An id not among the values throws
    // "Value ID='{}' not register for attribute '{}' of object '{}'" and leaves
    // nothing chosen. Notifies on every call.
    void SetValueId(std::int64_t id);
    // The text of the chosen value; empty when nothing is chosen.
    const std::string& GetValueText() const;
    // Chooses the value with that text (the smallest id of equal texts); an
    // empty text chooses nothing. An unknown text throws "Value '{}' not
    // register for attribute '{}' of object '{}'" and keeps the choice,
    // unless the owner's unknown-text hook passes it over (no throw then).
    void SetValueText(const std::string& text, bool silent = false);
    // Replaces this object's values by the texts numbered from 0 and chooses
    // the one equal to current (the last such one), else 0.
    void SetValueList(const std::vector<std::string>& texts, const std::string& current);
    // Appends the texts in ascending id order (what a drop-down lists).
    void GetValueTexts(std::vector<std::string>& out) const;

protected:
    // The description's values and default, for the template.
    static void FillFromDescription(Meta::ISelectAttrInfo& info, SelectValues& values, std::int64_t& id);
    [[noreturn]] void ThrowIdNotRegistered(std::int64_t id) const;
    const std::string& AttrName() const;
    const std::string& OwnerClassName() const;

    mutable SelectValues values_;
    mutable std::int64_t currentId_ = kNone;
};

namespace Meta {

class ISelectAttrInfo : public IAttrInfo {
public:
    // Adds id -> text unless the id is there already (the first text stays);
    // makeDefault makes id the default in either case.
    ISelectAttrInfo& AddValue(std::int64_t id, const std::string& text, bool makeDefault = false);
    // The values are the strings of the owning class's section named like the
    // attribute, numbered by their names; the default is 0.
    ISelectAttrInfo& UseEnumSection();
    // The default id; without one, the smallest id (kept from then on); -1
    // when there are no values.
    std::int64_t GetDefaultId();
    // The declared values; an enumeration's are read on first use. A missing
    // section throws "Enum Section '{}' not found in StringStorage".
    const SelectValues& GetValues();
    bool UsesEnumSection() const noexcept { return fromEnumSection_; }

protected:
    ISelectAttrInfo() = default;
    ~ISelectAttrInfo() = default;

private:
    SelectValues values_;
    std::int64_t defaultId_ = ISelectAttr::kNone;
    bool fromEnumSection_ = false;
};

template <class A>
class SelectAttrInfo final : public AttrInfoImpl<A, ISelectAttrInfo> {
    using Owner = typename A::OwnerClass;

public:
    // Told of every choice made through SetValueId, SetValueText or Clear.
    using ValueSetHook = void (Owner::*)(const std::string& text, std::int64_t id);
    // May fill or change an object's values and current id before each use.
    using ValuesHook = void (Owner::*)(SelectValues& values, std::int64_t& currentId);
    // Told of a text that is not among the values; true passes it over with
    // the choice kept, false lets SetValueText throw.
    using UnknownTextHook = bool (Owner::*)(const ISelectAttr& attr, const std::string& text);

    static SelectAttrInfo& Instance()
    {
        static SelectAttrInfo info;
        return info;
    }

    SelectAttrInfo& SetValueSetHook(ValueSetHook hook) noexcept
    {
        valueSetHook_ = hook;
        return *this;
    }
    SelectAttrInfo& SetValuesHook(ValuesHook hook) noexcept
    {
        valuesHook_ = hook;
        return *this;
    }
    SelectAttrInfo& SetUnknownTextHook(UnknownTextHook hook) noexcept
    {
        unknownTextHook_ = hook;
        return *this;
    }
    SelectAttrInfo& AddValue(std::int64_t id, const std::string& text, bool makeDefault = false)
    {
        ISelectAttrInfo::AddValue(id, text, makeDefault);
        return *this;
    }
    SelectAttrInfo& UseEnumSection()
    {
        ISelectAttrInfo::UseEnumSection();
        return *this;
    }

    void CallValueSetHook(const A& attr, const std::string& text, std::int64_t id) const
    {
        if (valueSetHook_)
            (this->OwnerOf(attr)->*valueSetHook_)(text, id);
    }
    void CallValuesHook(const A& attr, SelectValues& values, std::int64_t& id) const
    {
        if (valuesHook_)
            (this->OwnerOf(attr)->*valuesHook_)(values, id);
    }
    bool CallUnknownTextHook(const A& attr, const std::string& text) const
    {
        return unknownTextHook_ && (this->OwnerOf(attr)->*unknownTextHook_)(attr, text);
    }

private:
    SelectAttrInfo() = default;

    ValueSetHook valueSetHook_ = nullptr;
    ValuesHook valuesHook_ = nullptr;
    UnknownTextHook unknownTextHook_ = nullptr;
};

}  // namespace Meta

template <class C, int N>
class SelectAttr final : public ISelectAttr {
public:
    using OwnerClass = C;
    static constexpr int kIndex = N;
    using InfoType = Meta::SelectAttrInfo<SelectAttr>;

    std::uint8_t GetID() const override { return InfoType::Instance().GetID(); }
    IBizObj* GetOwner() const override { return InfoType::Instance().GetOwner(*this); }

    SelectValues& GetValues() const override
    {
        auto& info = InfoType::Instance();
        info.CallValuesHook(*this, values_, currentId_);
        if (values_.empty())
            FillFromDescription(info, values_, currentId_);
        return values_;
    }
    void NotifyValueSet(const std::string& text, std::int64_t id) override
    {
        InfoType::Instance().CallValueSetHook(*this, text, id);
    }
    bool PassUnknownText(const std::string& text) override
    {
        return InfoType::Instance().CallUnknownTextHook(*this, text);
    }
};

}  // namespace Core
