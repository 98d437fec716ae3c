#include "CoreObjLib/Value.h"

#include "CoreObjLib/QVExcept.h"

namespace Core {

const char* ValueTypeToString(ValueType type)
{
    static constexpr const char* names[] = {
        "vtInt",          "vtLong",          "vtDouble", "vtString",     "vtDateTime",     "vtBool",  "vtUuid",
        "vtOne2OneAssoc", "vtOne2ManyAssoc", "vtBLOB",   "vtSelectAttr", "vtDoubleVector", "vtInt64",
    };
    if (type > vtInt64)
        QV_THROW("Unknown type={}", static_cast<unsigned>(type));
    return names[type];
}

void IValue::NotImplemented() const
{
    QV_THROW("Not implemented on type={}", GetTypeName());
}

void IValue::Assign(const IValue& source, bool silent)
{
    const ValueType mine = GetType();
    const ValueType theirs = source.GetType();
    if (mine != theirs)
        QV_THROW("Can't set value of type '{}' to type '{}'", source.GetTypeName(), GetTypeName());
    switch (mine) {
    case vtInt: SetInt(source.GetInt(), silent); break;
    case vtLong: SetLong(source.GetLong(), silent); break;
    case vtDouble: SetDouble(source.GetDouble(), silent); break;
    case vtString:
    case vtSelectAttr: SetString(source.GetString(), silent); break;
    case vtDateTime: SetDateTime(source.GetDateTime(), silent); break;
    case vtBool: SetBool(source.GetBool(), silent); break;
    case vtUuid: SetUuid(source.GetUuid(), silent); break;
    case vtInt64: SetInt64(source.GetInt64(), silent); break;
    case vtOne2OneAssoc: {
        IBizObjPtr linked = source.GetObject();
        SetObject(linked, silent);
        break;
    }
    case vtDoubleVector: {
        std::vector<double> v;
        source.GetDoubleVector(v);
        SetDoubleVector(v, silent);
        break;
    }
    default: break;  // collections and blocks are not copied by value
    }
}

std::unique_ptr<IValue> IValue::Clone() const
{
    NotImplemented();
}
int IValue::GetInt() const
{
    NotImplemented();
}
void IValue::SetInt(int, bool)
{
    NotImplemented();
}
int IValue::GetLong() const
{
    NotImplemented();
}
void IValue::SetLong(int, bool)
{
    NotImplemented();
}
double IValue::GetDouble() const
{
    NotImplemented();
}
void IValue::SetDouble(double, bool)
{
    NotImplemented();
}
const std::string& IValue::GetString() const
{
    NotImplemented();
}
void IValue::SetString(const std::string&, bool)
{
    NotImplemented();
}
void IValue::LoadString(std::string_view text)
{
    SetString(std::string(text), true);
}
const DateTime& IValue::GetDateTime() const
{
    NotImplemented();
}
void IValue::SetDateTime(const DateTime&, bool)
{
    NotImplemented();
}
bool IValue::GetBool() const
{
    NotImplemented();
}
void IValue::SetBool(bool, bool)
{
    NotImplemented();
}
const Uuid& IValue::GetUuid() const
{
    NotImplemented();
}
void IValue::SetUuid(const Uuid&, bool)
{
    NotImplemented();
}
IBizObjPtr IValue::GetObject() const
{
    NotImplemented();
}
void IValue::SetObject(const IBizObjPtr&, bool)
{
    NotImplemented();
}
void IValue::GetDoubleVector(std::vector<double>&) const
{
    NotImplemented();
}
void IValue::SetDoubleVector(const std::vector<double>&, bool)
{
    NotImplemented();
}
std::int64_t IValue::GetInt64() const
{
    NotImplemented();
}
void IValue::SetInt64(std::int64_t, bool)
{
    NotImplemented();
}

}  // namespace Core
