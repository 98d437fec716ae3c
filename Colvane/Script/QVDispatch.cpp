#include "Colvane/Script/QVDispatch.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "Colvane/Script/Members.h"
#include "Colvane/Script/VariantConversion.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/Value.h"

namespace Script {

namespace {

constexpr const char* kQVDispatchSource = "Script/QVDispatch";
constexpr const char* kQVDispatchClass = "QVDispatch";
constexpr const char* kAttrClassName = "QVAttr";

namespace Auto = Platform::Automation;
using Platform::Html::Value;
using Platform::Html::Script::CallArgs;
using Platform::Html::Script::ClassDef;
using Platform::Html::Script::Machine;
using Platform::Html::Script::ScriptError;

QVDispatch::AttrResolver& Resolver()
{
    static QVDispatch::AttrResolver resolver;
    return resolver;
}

template <typename Body>
Value Raising(int line, Body&& body)
{
    return Script::Raising(kQVDispatchSource, line, std::forward<Body>(body));
}

QVDispatch& DispatchOf(const CallArgs& a)
{
    auto* self = static_cast<QVDispatch*>(a.ThisData());
    if (!self || !self->Dispatch())
        throw Core::QVExcept(kQVDispatchSource, __LINE__, "QVDispatch not set!");
    return *self;
}

// InvokeMethod, GetProperty and PutProperty.
Value Call(CallArgs& a, Auto::InvokeFlags kind, int line)
{
    return Raising(line, [&]() -> Value {
        QVDispatch& self = DispatchOf(a);
        const Value key = a[0];
        Auto::DispParams params;
        QVDispatch::CollectArguments(a.GetMachine(), a, 1, params.args);
        const Auto::DispId id = QVDispatch::GetDispId(self, key);
        const bool put = kind == Auto::InvokePropertyPut;
        if (put)
            params.named.push_back(Auto::DispIdPropertyPut);
        Auto::Variant result;
        try {
            // Keep the object alive even if the call drops the script's last use of it.
            Auto::DispatchPtr object = self.Dispatch();
            result = object->Invoke(id, kind, params);
        } catch (const Auto::ComError& e) {
            QVDispatch::ThrowOnFailure(e, line);
        }
        return put ? Value::Null() : QVDispatch::FromVariant(a.GetMachine(), result);
    });
}

std::string ObjectText(Machine& machine, const Value& object)
{
    const auto cls = machine.ClassOf(object);
    return fmt::format("[object {}]", cls ? machine.ClassName(*cls) : std::string("Object"));
}

}  // namespace

QVDispatch::QVDispatch(Auto::DispatchPtr dispatch) : dispatch_(std::move(dispatch))
{}

void QVDispatch::SetAttrResolver(AttrResolver resolver)
{
    Resolver() = std::move(resolver);
}

Platform::Html::Script::ClassId QVDispatch::DefineClass(Machine& machine)
{
    ClassDef def;
    def.name = kQVDispatchClass;
    def.methods.emplace_back("PutProperty", [](CallArgs& a) { return Call(a, Auto::InvokePropertyPut, __LINE__); });
    def.methods.emplace_back("GetProperty", [](CallArgs& a) { return Call(a, Auto::InvokePropertyGet, __LINE__); });
    def.methods.emplace_back("InvokeMethod", [](CallArgs& a) { return Call(a, Auto::InvokeMethod, __LINE__); });
    def.methods.emplace_back("GetInvokeType", [](CallArgs& a) {
        return Raising(__LINE__, [&]() -> Value {
            QVDispatch& self = DispatchOf(a);
            const std::string name = a[0].ToString();
            const auto found = FindInvokeType(self, name);
            if (!found)
                throw ScriptError(fmt::format("Method '{}' not found", name));
            return Value(static_cast<int>(found->type));
        });
    });
    def.constants = {{"InvokeAsMethod", InvokeAsMethod},
                     {"InvokeAsProperty", InvokeAsProperty},
                     {"InvokeAsPropertyWithParam", InvokeAsPropertyWithParam}};
    def.finalizer = &QVDispatch::Finalize;
    return machine.DefineClass(std::move(def));
}

Value QVDispatch::ToScriptObject(Machine& machine, std::unique_ptr<QVDispatch> native)
{
    Value object = WrapNative(machine, kQVDispatchClass, native.get(), kQVDispatchSource, __LINE__);
    native.release();  // the script object owns it now
    return object;
}

QVDispatch& QVDispatch::FromScriptObject(Machine& machine, const Value& object)
{
    auto* self = UnwrapNative<QVDispatch>(machine, object, kQVDispatchClass);
    if (!self)
        throw Core::QVExcept(kQVDispatchSource, __LINE__, "QVDispatch not set!");
    return *self;
}

Auto::Variant QVDispatch::AttrValueToVariant(const Core::IValue& value)
{
    switch (value.GetType()) {
    case Core::vtLong: return Auto::Variant(static_cast<std::int32_t>(value.GetLong()));
    case Core::vtDouble: return Auto::Variant(value.GetDouble());
    case Core::vtDateTime: {
        const Core::DateTime& t = value.GetDateTime();
        if (t.is_special())
            throw Core::QVExcept(kQVDispatchSource, __LINE__, "Date-time not set");
        const auto date = t.date();
        const auto time = t.time_of_day();
        Auto::DateParts parts;
        parts.year = date.year();
        parts.month = date.month();
        parts.day = date.day();
        parts.hour = static_cast<int>(time.hours());
        parts.minute = static_cast<int>(time.minutes());
        parts.second = static_cast<int>(time.seconds());
        return Auto::Variant::Date(Auto::DateFromParts(parts));
    }
    case Core::vtDoubleVector: {
        std::vector<double> items;
        value.GetDoubleVector(items);
        return Auto::Variant::DoubleArray(items);
    }
    default: throw Core::QVExcept(kQVDispatchSource, __LINE__, "Unsupported type '{}'", value.GetTypeName());
    }
}

Auto::Variant QVDispatch::ToVariant(Machine& machine, const Value& value)
{
    if (value.IsObject() && machine.ClassOf(value)) {
        const std::string text = ObjectText(machine, value);
        if (text != fmt::format("[object {}]", kAttrClassName))
            throw Core::QVExcept(kQVDispatchSource, __LINE__, "Only QVAttr class supported.('{}')", text);
        const Core::IValue* attr = Resolver() ? Resolver()(machine, value) : nullptr;
        if (!attr)
            throw Core::QVExcept(kQVDispatchSource, __LINE__, "Attr not set!");
        return AttrValueToVariant(*attr);
    }
    return ValueToVariant(value);
}

Value QVDispatch::FromVariant(Machine& machine, const Auto::Variant& value)
{
    if (value.IsDispatch()) {
        // An object reference without an object is the script's null.
        if (!value.ToDispatch())
            return Value::Null();
        return ToScriptObject(machine, std::make_unique<QVDispatch>(value.ToDispatch()));
    }
    return VariantToValue(value);
}

std::size_t QVDispatch::CollectArguments(Machine& machine, const CallArgs& args, std::size_t first,
                                         std::vector<Auto::Variant>& out)
{
    std::vector<Auto::Variant> inOrder;
    auto add = [&](const Value& v) {
        if (inOrder.size() == kMaxArguments)
            throw Core::QVExcept(kQVDispatchSource, __LINE__, "Too many arguments: at most {} values can be passed",
                                 kMaxArguments);
        inOrder.push_back(ToVariant(machine, v));
    };
    for (std::size_t i = first; i < args.Count(); ++i) {
        const Value& v = args[i];
        if (v.IsArray()) {
            for (const Value& e : v.AsArray())
                add(e);
        } else {
            add(v);
        }
    }
    out.assign(std::make_move_iterator(inOrder.rbegin()), std::make_move_iterator(inOrder.rend()));
    return out.size();
}

Auto::DispId QVDispatch::GetDispId(QVDispatch& self, const Value& key)
{
    if (key.IsInt())
        return key.AsInt();
    try {
        return self.dispatch_->GetIdOfName(key.ToString());
    } catch (const Auto::ComError& e) {
        throw Core::QVExcept(kQVDispatchSource, __LINE__, "COM:{}", e.ErrorMessage());
    }
}

std::optional<QVDispatch::MemberType> QVDispatch::FindInvokeType(QVDispatch& self, const std::string& name)
{
    if (!self.typesRead_) {
        self.typesRead_ = true;
        if (const auto* members = self.dispatch_->GetTypeInfo()) {
            for (const Auto::MemberDesc& m : *members) {
                InvokeType type = InvokeAsMethod;
                if (m.kind == Auto::InvokePropertyGet)
                    type = m.paramCount == 0 ? InvokeAsProperty : InvokeAsPropertyWithParam;
                else if (m.kind == Auto::InvokePropertyPut || m.kind == Auto::InvokePropertyPutRef)
                    type = m.paramCount == 1 ? InvokeAsProperty : InvokeAsPropertyWithParam;
                self.types_.emplace(m.name, MemberType{type, m.id});  // the first description wins
            }
        }
    }
    const auto it = self.types_.find(name);
    if (it == self.types_.end())
        return std::nullopt;
    return it->second;
}

void QVDispatch::Finalize(void* data) noexcept
{
    try {
        delete static_cast<QVDispatch*>(data);
    }
    QV_CATCH_ALL_LOG
}

void QVDispatch::ThrowOnFailure(const Auto::ComError& error, int line)
{
    throw Core::QVExcept(kQVDispatchSource, line, "COM:{}",
                         error.Description().empty() ? error.ErrorMessage() : error.Description());
}

}  // namespace Script
