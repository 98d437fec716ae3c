#include "Colvane/Script/ValueConversion.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>

#include "Colvane/Script/QVBizObj.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/IAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Html/Script/Machine.h"

namespace Script {

namespace {

constexpr const char* kSource = "Script/ValueConversion";

using Platform::Html::Value;
namespace pt = boost::posix_time;

const Core::DateTime& Epoch1970()
{
    static const Core::DateTime epoch(boost::gregorian::date(1970, 1, 1));
    return epoch;
}

const Core::DateTime& Epoch1601()
{
    static const Core::DateTime epoch(boost::gregorian::date(1601, 1, 1));
    return epoch;
}

// Ticks from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kFileTimeTo1970 = 116444736000000000LL;

}  // namespace

std::int64_t DateTimeToUnixMicros(const Core::DateTime& time)
{
    if (time.is_special())
        throw Core::QVExcept(kSource, __LINE__, "Date-time has no date");
    return (time - Epoch1970()).total_microseconds();
}

Core::DateTime UnixMicrosToDateTime(std::int64_t micros)
{
    // Whole seconds and the rest, both counted from the same origin, so that
    // dates before 1970 keep their microseconds too.
    std::int64_t seconds = micros / 1000000;
    std::int64_t rest = micros % 1000000;
    if (rest < 0) {
        rest += 1000000;
        --seconds;
    }
    return Epoch1970() + pt::seconds(static_cast<long>(seconds)) + pt::microseconds(rest);
}

std::int64_t DateTimeToFileTime(const Core::DateTime& time)
{
    return DateTimeToUnixMicros(time) * 10 + kFileTimeTo1970;  // microseconds to 100 ns
}

Core::DateTime FileTimeToDateTime(std::int64_t ticks)
{
    const std::int64_t seconds = ticks / 10000000;
    const std::int64_t rest = ticks % 10000000;
    return Epoch1601() + pt::seconds(static_cast<long>(seconds)) + pt::microseconds(rest / 10);
}

Value ToScriptValue(Platform::Html::Script::Machine& machine, const Core::IValue* attr)
{
    if (!attr)
        return {};
    switch (attr->GetType()) {
    case Core::vtInt: return Value(attr->GetInt());
    case Core::vtLong: return Value(std::to_string(attr->GetLong()));
    case Core::vtInt64: return Value(std::to_string(attr->GetInt64()));
    case Core::vtDouble: return Value(attr->GetDouble());
    case Core::vtString:
    case Core::vtSelectAttr: return Value(attr->GetString());
    case Core::vtBool: return Value(attr->GetBool());
    case Core::vtUuid: return Value(attr->GetUuid().ToString());
    case Core::vtDateTime: {
        const Core::DateTime& t = attr->GetDateTime();
        // A date-time without a date is no date at all for the script.
        if (t.is_special())
            return Value::Null();
        return Value::Date(DateTimeToUnixMicros(t));
    }
    case Core::vtOne2OneAssoc: {
        Core::IBizObjPtr target = attr->GetObject();
        if (!target)
            return {};
        return IQVBizObj::ToScriptObject(machine, std::make_unique<QVBizObjStrong>(std::move(target)));
    }
    case Core::vtDoubleVector: {
        std::vector<double> items;
        attr->GetDoubleVector(items);
        Value::Array array;
        array.reserve(items.size());
        for (double d : items)
            array.emplace_back(d);
        return Value(std::move(array));
    }
    default: return {};
    }
}

void FromScriptValue(Platform::Html::Script::Machine& machine, const Value& value, Core::IValue& attr)
{
    switch (attr.GetType()) {
    case Core::vtString: attr.SetString(value.ToString(), false); return;
    case Core::vtDateTime:
        if (!value.IsDate())
            throw Core::QVExcept(kSource, __LINE__, "Wrong type: must be T_DATE");
        attr.SetDateTime(UnixMicrosToDateTime(value.AsDate()), false);
        return;
    case Core::vtOne2OneAssoc: {
        if (value.IsNullOrUndefined()) {
            if (auto* a = dynamic_cast<Core::IAttr*>(&attr))
                a->Clear();
            else
                attr.SetObject(nullptr, false);
            return;
        }
        IQVBizObj& holder = IQVBizObj::FromScriptObject(machine, value);
        attr.SetObject(holder.RequireBizObj(), false);
        return;
    }
    case Core::vtOne2ManyAssoc:
    case Core::vtBLOB:
    case Core::vtDoubleVector: return;  // no text form: left as they are
    default: Core::AttrConverter::FromString(&attr, value.ToString()); return;
    }
}

}  // namespace Script
