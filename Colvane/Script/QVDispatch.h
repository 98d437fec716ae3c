#pragma once
// The script class "QVDispatch": a form's script drives an automation object
// (the chart, in practice) through it. Members are named by text or by member
// number (an integer key):
//   d.InvokeMethod(key, args...)   the method's result
//   d.GetProperty(key, args...)    the property's value
//   d.PutProperty(key, args..., value)
//   d.GetInvokeType(name)          QVDispatch.InvokeAsMethod, InvokeAsProperty
//                                  or InvokeAsPropertyWithParam
// An array argument is spread into its elements; a "QVAttr" object stands for
// its attribute's value; an automation object in a result comes back as a new
// "QVDispatch" object. Failures are raised as script errors and logged.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Automation/ComError.h"
#include "Platform/Automation/Dispatch.h"
#include "Platform/Html/Script/Machine.h"

namespace Core {
class IValue;
}

namespace Script {

class QVDispatch {
public:
    // At most this many argument values reach the object in one call.
    static constexpr std::size_t kMaxArguments = 64;

    enum InvokeType : int { InvokeAsMethod = 0, InvokeAsProperty = 1, InvokeAsPropertyWithParam = 2 };
    struct MemberType {
        InvokeType type = InvokeAsMethod;
        Platform::Automation::DispId id = Platform::Automation::DispIdUnknown;
    };

    explicit QVDispatch(Platform::Automation::DispatchPtr dispatch);
    const Platform::Automation::DispatchPtr& Dispatch() const { return dispatch_; }

    // Defines the class in the machine's global namespace.
    static Platform::Html::Script::ClassId DefineClass(Platform::Html::Script::Machine& machine);

    // A new script object owning the native one.
    static Platform::Html::Value ToScriptObject(Platform::Html::Script::Machine& machine,
                                                std::unique_ptr<QVDispatch> native);
    // The native object of a script object; "QVDispatch not set!" when there is none.
    static QVDispatch& FromScriptObject(Platform::Html::Script::Machine& machine, const Platform::Html::Value& object);

    static Platform::Automation::Variant ToVariant(Platform::Html::Script::Machine& machine,
                                                   const Platform::Html::Value& value);
    static Platform::Html::Value FromVariant(Platform::Html::Script::Machine& machine,
                                             const Platform::Automation::Variant& value);
    // The value of an attribute as an argument: longs, doubles, dates (to the
    // second) and double vectors; "Unsupported type '{}'" for the others.
    static Platform::Automation::Variant AttrValueToVariant(const Core::IValue& value);

    // The arguments from position `first` on, arrays spread, in reverse order
    // (last first) as the object expects them; returns their number.
    static std::size_t CollectArguments(Platform::Html::Script::Machine& machine,
                                        const Platform::Html::Script::CallArgs& args, std::size_t first,
                                        std::vector<Platform::Automation::Variant>& out);
    // An integer key is the member number itself; any other key is a name.
    static Platform::Automation::DispId GetDispId(QVDispatch& self, const Platform::Html::Value& key);
    // How a member is meant to be called, from the object's description
    // (read once per native object); nullopt for a name it does not list.
    static std::optional<MemberType> FindInvokeType(QVDispatch& self, const std::string& name);

    // The class's finalizer: frees the native object.
    static void Finalize(void* data) noexcept;
    // "COM:{}" with the object's description of the failure, else the
    // system's text for the result code.
    [[noreturn]] static void ThrowOnFailure(const Platform::Automation::ComError& error, int line);

    // How a "QVAttr" script object is resolved to its attribute's value; set
    // by the attribute class. Returns nullptr when the object holds none.
    using AttrResolver =
        std::function<const Core::IValue*(Platform::Html::Script::Machine&, const Platform::Html::Value&)>;
    static void SetAttrResolver(AttrResolver resolver);

private:
    Platform::Automation::DispatchPtr dispatch_;
    bool typesRead_ = false;
    std::unordered_map<std::string, MemberType> types_;
};

}  // namespace Script
