#pragma once
// Plain attribute members: one value of a text, number, date-time, flag, vector
// of numbers or identifier. Each is declared in its owning class C with its
// index N among C's own attributes, counted from 0 in declaration order:
//
//   Core::StringAttr<Trade, 1> Ticker;
//   Core::LongAttr<Calculator, 10> Shares2{-1};   // initial value: stored as is
//
// Setting a value (Set, the typed setters, assignment) follows one rule:
//   silent: store, nothing else;
//   an equal value: nothing at all;
//   otherwise the owner's setter hook, when the attribute has one, stores what it
//   decides and answers whether to mark the change; without a hook the value is
//   stored. A marked change sets the modified flag and notifies subscribers.
// Every read runs the owner's getter hook first, when there is one.
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "CoreObjLib/Decimal6.h"
#include "CoreObjLib/IAttr.h"
#include "CoreObjLib/Meta/IAttrInfo.h"
#include "CoreObjLib/Uuid.h"
#include "CoreObjLib/Value.h"

namespace Core {

// The behaviour of every plain attribute holding a V with type code K,
// whatever its owning class.
template <class V, ValueType K>
class PlainAttr : public IAttr {
public:
    using StoredType = V;
    static constexpr ValueType kTypeCode = K;

    PlainAttr() = default;
    explicit PlainAttr(const V& initial) : value_(initial) {}

    ValueType GetType() const override { return K; }
    std::uint8_t GetID() const override { return Info().GetID(); }
    IBizObj* GetOwner() const override { return Info().GetOwner(*this); }
    bool IsEmpty() const override;
    void Clear() override;
    bool IsEqual(const IValue& other) const override;
    bool IsLess(const IValue& other) const override;
    // A value object with a copy of the stored value; the getter hook does not run.
    std::unique_ptr<IValue> Clone() const override;

    int GetInt() const override;
    void SetInt(int v, bool silent = false) override;
    int GetLong() const override;
    void SetLong(int v, bool silent = false) override;
    double GetDouble() const override;
    void SetDouble(double v, bool silent = false) override;
    const std::string& GetString() const override;
    void SetString(const std::string& v, bool silent = false) override;
    void LoadString(std::string_view text) override;
    const DateTime& GetDateTime() const override;
    void SetDateTime(const DateTime& v, bool silent = false) override;
    bool GetBool() const override;
    void SetBool(bool v, bool silent = false) override;
    const Uuid& GetUuid() const override;
    void SetUuid(const Uuid& v, bool silent = false) override;
    void GetDoubleVector(std::vector<double>& out) const override;
    void SetDoubleVector(const std::vector<double>& v, bool silent = false) override;
    std::int64_t GetInt64() const override;
    void SetInt64(std::int64_t v, bool silent = false) override;

    // The set rule (see the top of this file).
    void Set(const V& value, bool silent = false);
    void SetValue(const V& value, bool silent = false) { Set(value, silent); }
    // Getter hook, then the stored value.
    const V& Get() const { return GetValueRef(); }
    const V& GetValueRef() const
    {
        RunGetterHook();
        return value_;
    }
    V GetValue() const { return GetValueRef(); }

    bool operator==(const V& value) const { return GetValueRef() == value; }
    bool operator<(const V& value) const { return GetValueRef() < value; }

protected:
    // The description of the concrete member type; checked builds throw when
    // the owning class never declared the member.
    virtual const Meta::PlainAttrInfoBase<V>& Info() const = 0;

private:
    void RunGetterHook() const { Info().CallGetterHook(*this, const_cast<V&>(value_)); }
    void Store(const V& value)
    {
        if (&value != &value_)
            value_ = value;
    }
    void ChangingStore(const V& value);

    V value_{};
};

extern template class PlainAttr<int, vtInt>;
extern template class PlainAttr<int, vtLong>;
extern template class PlainAttr<std::int64_t, vtInt64>;
extern template class PlainAttr<double, vtDouble>;
extern template class PlainAttr<Decimal6, vtDouble>;
extern template class PlainAttr<std::string, vtString>;
extern template class PlainAttr<DateTime, vtDateTime>;
extern template class PlainAttr<bool, vtBool>;
extern template class PlainAttr<std::vector<double>, vtDoubleVector>;
extern template class PlainAttr<Uuid, vtUuid>;

// The member type A of a family, over its stored type V and code K.
template <class A, class V, ValueType K>
class PlainAttrBase : public PlainAttr<V, K> {
public:
    using InfoType = Meta::PlainAttrInfo<A>;

    PlainAttrBase() = default;
    PlainAttrBase(const V& initial) : PlainAttr<V, K>(initial) {}  // NOLINT: `Attr x{1}` and `Attr x = 1`

    // Set, not silent.
    A& operator=(const V& value)
    {
        this->Set(value, false);
        return static_cast<A&>(*this);
    }

protected:
    // Every read and every write passes here; in checked builds a member whose
    // class never declared it fails at its first use.
    const Meta::PlainAttrInfoBase<V>& Info() const final
    {
        const InfoType& info = InfoType::Instance();
#if COLVANE_ATTR_CHECKS
        if (!info.GetClassInfo()) [[unlikely]]
            Meta::ThrowUndeclaredAttr(typeid(A));
#endif
        return info;
    }
};

#define COLVANE_PLAIN_ATTR_FAMILY(Family, V, K)                                                                        \
    template <class C, int N>                                                                                          \
    class Family final : public PlainAttrBase<Family<C, N>, V, K> {                                                    \
    public:                                                                                                            \
        using OwnerClass = C;                                                                                          \
        static constexpr int kIndex = N;                                                                               \
        using PlainAttrBase<Family<C, N>, V, K>::PlainAttrBase;                                                        \
        using PlainAttrBase<Family<C, N>, V, K>::operator=;                                                            \
    };

COLVANE_PLAIN_ATTR_FAMILY(IntAttr, int, vtInt)
COLVANE_PLAIN_ATTR_FAMILY(LongAttr, int, vtLong)
COLVANE_PLAIN_ATTR_FAMILY(Int64Attr, std::int64_t, vtInt64)
COLVANE_PLAIN_ATTR_FAMILY(DoubleAttr, double, vtDouble)
COLVANE_PLAIN_ATTR_FAMILY(Decimal6Attr, Decimal6, vtDouble)
COLVANE_PLAIN_ATTR_FAMILY(StringAttr, std::string, vtString)
COLVANE_PLAIN_ATTR_FAMILY(DateTimeAttr, DateTime, vtDateTime)
COLVANE_PLAIN_ATTR_FAMILY(BoolAttr, bool, vtBool)
COLVANE_PLAIN_ATTR_FAMILY(DoubleVectorAttr, std::vector<double>, vtDoubleVector)
COLVANE_PLAIN_ATTR_FAMILY(UuidAttr, Uuid, vtUuid)

#undef COLVANE_PLAIN_ATTR_FAMILY

}  // namespace Core
