#include "CoreObjLib/PlainAttr.h"

#include <type_traits>

namespace Core {

namespace {

// Reads the other value through its getter of this family's type.
template <class V, ValueType K>
auto OtherValue(const IValue& other)
{
    if constexpr (K == vtInt)
        return other.GetInt();
    else if constexpr (K == vtLong)
        return other.GetLong();
    else if constexpr (K == vtInt64)
        return other.GetInt64();
    else if constexpr (K == vtDouble)
        return other.GetDouble();
    else if constexpr (K == vtString)
        return std::cref(other.GetString());
    else if constexpr (K == vtDateTime)
        return std::cref(other.GetDateTime());
    else if constexpr (K == vtBool)
        return other.GetBool();
    else if constexpr (K == vtUuid)
        return std::cref(other.GetUuid());
    else if constexpr (K == vtDoubleVector) {
        std::vector<double> v;
        other.GetDoubleVector(v);
        return v;
    }
}

template <class V>
std::unique_ptr<IValue> MakeValue(const V& v)
{
    if constexpr (std::is_same_v<V, Decimal6>)
        return std::make_unique<Decimal6Value>(v);
    else if constexpr (std::is_same_v<V, double>)
        return std::make_unique<DoubleValue>(v);
    else if constexpr (std::is_same_v<V, std::int64_t>)
        return std::make_unique<Int64Value>(v);
    else if constexpr (std::is_same_v<V, std::string>)
        return std::make_unique<StringValue>(v);
    else if constexpr (std::is_same_v<V, DateTime>)
        return std::make_unique<DateTimeValue>(v);
    else if constexpr (std::is_same_v<V, bool>)
        return std::make_unique<BoolValue>(v);
    else if constexpr (std::is_same_v<V, Uuid>)
        return std::make_unique<UuidValue>(v);
    else if constexpr (std::is_same_v<V, std::vector<double>>)
        return std::make_unique<DoubleVectorValue>(v);
}

}  // namespace

template <class V, ValueType K>
void PlainAttr<V, K>::Set(const V& value, bool silent)
{
    // Business objects belong to the UI thread; a silent write from another
    // thread would race its readers just as much.
    COLVANE_DCHECK_UI_THREAD();
#if COLVANE_ATTR_CHECKS
    // A silent or unchanged write never reaches the description otherwise.
    (void)Info();
#endif
    if (silent) {
        Store(value);
        return;
    }
    if (value_ == value)
        return;
    ChangingStore(value);
}

template <class V, ValueType K>
void PlainAttr<V, K>::ChangingStore(const V& value)
{
    const Meta::PlainAttrInfoBase<V>& info = Info();
    if (info.HasSetterHook()) {
        if (info.CallSetterHook(*this, value_, value))
            IAttr::SetModified(true);
        return;
    }
    Store(value);
    IAttr::SetModified(true);
}

template <class V, ValueType K>
bool PlainAttr<V, K>::IsEmpty() const
{
    return GetValueRef() == V{};
}

template <class V, ValueType K>
void PlainAttr<V, K>::Clear()
{
    COLVANE_DCHECK_UI_THREAD();
#if COLVANE_ATTR_CHECKS
    (void)Info();
#endif
    const V empty{};
    if (value_ == empty)
        return;
    ChangingStore(empty);
}

template <class V, ValueType K>
bool PlainAttr<V, K>::IsEqual(const IValue& other) const
{
    const V& mine = GetValueRef();
    if constexpr (std::is_same_v<V, Decimal6>)
        return mine.ToDouble() == other.GetDouble();
    else
        return mine == static_cast<const V&>(OtherValue<V, K>(other));
}

template <class V, ValueType K>
bool PlainAttr<V, K>::IsLess(const IValue& other) const
{
    if constexpr (std::is_same_v<V, Decimal6>) {
        return GetValueRef().ToDouble() < other.GetDouble();
    } else if constexpr (K == vtInt || K == vtLong || K == vtInt64 || K == vtDouble || K == vtDateTime) {
        return GetValueRef() < static_cast<const V&>(OtherValue<V, K>(other));
    } else {
        return IAttr::IsLess(other);
    }
}

template <class V, ValueType K>
std::unique_ptr<IValue> PlainAttr<V, K>::Clone() const
{
    if constexpr (K == vtInt)
        return std::make_unique<IntValue>(value_);
    else if constexpr (K == vtLong)
        return std::make_unique<LongValue>(value_);
    else
        return MakeValue(value_);
}

// Typed slots: the family's own pair answers, every other one keeps the value
// base's behaviour (it throws "Not implemented on type={}").

template <class V, ValueType K>
int PlainAttr<V, K>::GetInt() const
{
    if constexpr (K == vtInt)
        return GetValueRef();
    else
        return IValue::GetInt();
}

template <class V, ValueType K>
void PlainAttr<V, K>::SetInt(int v, bool silent)
{
    if constexpr (K == vtInt)
        Set(v, silent);
    else
        IValue::SetInt(v, silent);
}

template <class V, ValueType K>
int PlainAttr<V, K>::GetLong() const
{
    if constexpr (K == vtLong)
        return GetValueRef();
    else
        return IValue::GetLong();
}

template <class V, ValueType K>
void PlainAttr<V, K>::SetLong(int v, bool silent)
{
    if constexpr (K == vtLong)
        Set(v, silent);
    else
        IValue::SetLong(v, silent);
}

template <class V, ValueType K>
double PlainAttr<V, K>::GetDouble() const
{
    if constexpr (std::is_same_v<V, double>)
        return GetValueRef();
    else if constexpr (std::is_same_v<V, Decimal6>)
        return GetValueRef().ToDouble();
    else
        return IValue::GetDouble();
}

template <class V, ValueType K>
void PlainAttr<V, K>::SetDouble(double v, bool silent)
{
    if constexpr (std::is_same_v<V, double>)
        Set(v, silent);
    else if constexpr (std::is_same_v<V, Decimal6>)
        Set(Decimal6::FromDouble(v, Decimal6::OutOfRange::Saturate), silent);
    else
        IValue::SetDouble(v, silent);
}

template <class V, ValueType K>
const std::string& PlainAttr<V, K>::GetString() const
{
    if constexpr (K == vtString)
        return GetValueRef();
    else
        return IValue::GetString();
}

template <class V, ValueType K>
void PlainAttr<V, K>::SetString(const std::string& v, bool silent)
{
    if constexpr (K == vtString)
        Set(v, silent);
    else
        IValue::SetString(v, silent);
}

template <class V, ValueType K>
void PlainAttr<V, K>::LoadString(std::string_view text)
{
    if constexpr (K == vtString) {
        COLVANE_DCHECK_UI_THREAD();
#if COLVANE_ATTR_CHECKS
        (void)Info();
#endif
        value_.assign(text.data(), text.size());
    } else {
        IValue::LoadString(text);
    }
}

template <class V, ValueType K>
const DateTime& PlainAttr<V, K>::GetDateTime() const
{
    if constexpr (K == vtDateTime)
        return GetValueRef();
    else
        return IValue::GetDateTime();
}

template <class V, ValueType K>
void PlainAttr<V, K>::SetDateTime(const DateTime& v, bool silent)
{
    if constexpr (K == vtDateTime)
        Set(v, silent);
    else
        IValue::SetDateTime(v, silent);
}

template <class V, ValueType K>
bool PlainAttr<V, K>::GetBool() const
{
    if constexpr (K == vtBool)
        return GetValueRef();
    else
        return IValue::GetBool();
}

template <class V, ValueType K>
void PlainAttr<V, K>::SetBool(bool v, bool silent)
{
    if constexpr (K == vtBool)
        Set(v, silent);
    else
        IValue::SetBool(v, silent);
}

template <class V, ValueType K>
const Uuid& PlainAttr<V, K>::GetUuid() const
{
    if constexpr (K == vtUuid)
        return GetValueRef();
    else
        return IValue::GetUuid();
}

template <class V, ValueType K>
void PlainAttr<V, K>::SetUuid(const Uuid& v, bool silent)
{
    if constexpr (K == vtUuid)
        Set(v, silent);
    else
        IValue::SetUuid(v, silent);
}

template <class V, ValueType K>
void PlainAttr<V, K>::GetDoubleVector(std::vector<double>& out) const
{
    if constexpr (K == vtDoubleVector) {
        const std::vector<double>& stored = GetValueRef();
        if (&out != &stored)
            out.assign(stored.begin(), stored.end());
    } else {
        IValue::GetDoubleVector(out);
    }
}

template <class V, ValueType K>
void PlainAttr<V, K>::SetDoubleVector(const std::vector<double>& v, bool silent)
{
    if constexpr (K == vtDoubleVector)
        Set(v, silent);
    else
        IValue::SetDoubleVector(v, silent);
}

template <class V, ValueType K>
std::int64_t PlainAttr<V, K>::GetInt64() const
{
    if constexpr (K == vtInt64)
        return GetValueRef();
    else
        return IValue::GetInt64();
}

template <class V, ValueType K>
void PlainAttr<V, K>::SetInt64(std::int64_t v, bool silent)
{
    if constexpr (K == vtInt64)
        Set(v, silent);
    else
        IValue::SetInt64(v, silent);
}

template class PlainAttr<int, vtInt>;
template class PlainAttr<int, vtLong>;
template class PlainAttr<std::int64_t, vtInt64>;
template class PlainAttr<double, vtDouble>;
template class PlainAttr<Decimal6, vtDouble>;
template class PlainAttr<std::string, vtString>;
template class PlainAttr<DateTime, vtDateTime>;
template class PlainAttr<bool, vtBool>;
template class PlainAttr<std::vector<double>, vtDoubleVector>;
template class PlainAttr<Uuid, vtUuid>;

}  // namespace Core
