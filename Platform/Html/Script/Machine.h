#pragma once
// The script machine: one Duktape heap per UI thread (owned by the Engine).
// Each document runs its <script> elements in a global environment of its
// own; the program's classes are defined once and seen by every document.
//
// A program-defined class has methods, get/set properties, integer constants,
// a finalizer and native instance data (a void*). Its methods can be called
// on the class itself (CallArgs::IsClassCall) or on an instance. Native code
// raises a script error by throwing ScriptError (ArgumentError for a missing
// or mistyped argument: "parameter %d, expecting %s"); any other exception is
// reported through Platform::Ui::ReportError and raised as a script error
// with its text. No C++ exception ever crosses a Duktape frame, and no
// Duktape error ever skips a C++ destructor: every engine call that can fail
// runs protected and comes back as a ScriptError.
//
// Script objects and functions are handed to C++ as Values, which keep them
// pinned while they live. UI thread only.
#include "Platform/Html/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Html {
class View;
}

namespace Platform::Html::Script {

class ScriptError : public std::runtime_error {
public:
    explicit ScriptError(const std::string& message, std::string file = {}, int line = 0)
        : std::runtime_error(message), file_(std::move(file)), line_(line)
    {}
    const std::string& File() const { return file_; }
    int Line() const { return line_; }
    // "message (file:line)" when the place is known.
    std::string Where() const;

private:
    std::string file_;
    int line_;
};

class ArgumentError : public ScriptError {
public:
    // position: zero-based among the script's own arguments; expecting:
    // "integer", "float", "string", "boolean", "element", "function", "object".
    ArgumentError(std::size_t position, std::string_view expecting);
};

using ClassId = std::uint32_t;
class Machine;

// The arguments of a native method, getter or setter.
class CallArgs {
public:
    std::size_t Count() const { return count_; }
    // The argument (undefined beyond Count()).
    const Value& operator[](std::size_t i) const;
    bool Has(std::size_t i) const { return i < count_ && !(*this)[i].IsUndefined(); }
    // Typed reads that throw ArgumentError when missing or of another kind.
    int Int(std::size_t i) const;  // a number with no fraction
    double Float(std::size_t i) const;
    std::string String(std::size_t i) const;
    bool Bool(std::size_t i) const;
    Element GetElement(std::size_t i) const;
    Value Function(std::size_t i) const;
    Value Object(std::size_t i) const;  // a script object (or an element)
    // The element argument, now in a document, keeps this very script object
    // as the one that stands for it (with what the script put on it, such as
    // its listeners), unless one stands for it already.
    void KeepElementObject(std::size_t i) const;

    const Value& This() const;
    // Called on the class itself rather than on an instance.
    bool IsClassCall() const { return isClassCall_; }
    ClassId Class() const { return class_; }
    // The instance data of `this` when it is an instance of the method's class.
    void* ThisData() const { return thisData_; }
    Machine& GetMachine() const { return machine_; }
    // The view of the document whose script made the call (nullptr when the
    // call came from the machine's own global environment).
    View* GetView() const { return view_; }
    // The name a view or behaviour method was called by.
    const char* Name() const;

    // Internal.
    struct Source;
    CallArgs(Machine& m, const Source& src);
    ~CallArgs();

private:
    Machine& machine_;
    const Source& src_;
    std::size_t count_;
    bool isClassCall_ = false;
    ClassId class_ = 0;
    void* thisData_ = nullptr;
    View* view_ = nullptr;
    mutable std::vector<std::unique_ptr<Value>> args_;
    mutable std::unique_ptr<Value> this_;
};

using NativeMethod = std::function<Value(CallArgs&)>;
using NativeSetter = std::function<void(CallArgs&, const Value&)>;
using NativeMethodData = std::function<void*(CallArgs&)>;

struct PropertyDef {
    std::string name;
    NativeMethod get;
    NativeSetter set;  // empty: read-only
};

struct ClassDef {
    std::string name;
    std::vector<std::pair<std::string, NativeMethod>> methods;
    std::vector<PropertyDef> properties;
    std::vector<std::pair<std::string, int>> constants;
    // Makes the instance data of an object a script creates with `new Name(...)`
    // (without it such objects have none).
    NativeMethodData construct;
    // Called with the instance data when the collector frees an instance
    // that still has some (also at the machine's end).
    std::function<void(void*)> finalizer;
};

class Machine {
public:
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Defines (or redefines) a class in the global namespace of the machine
    // and of every document, present and future.
    ClassId DefineClass(ClassDef def);
    std::optional<ClassId> FindClass(std::string_view name) const;
    const std::string& ClassName(ClassId id) const;

    // A new instance with its native data.
    Value CreateObject(ClassId cls, void* data = nullptr);
    // The instance data when `object` is an instance of `cls`, else nullptr
    // (foreign instance data is never handed out).
    void* GetInstanceData(const Value& object, ClassId cls) const;
    // Replaces the instance data (nullptr clears it; the finalizer then sees nothing).
    void SetInstanceData(const Value& object, void* data);
    std::optional<ClassId> ClassOf(const Value& object) const;

    // Calls a script function. A script error comes back as ScriptError.
    Value Call(const Value& function, const std::vector<Value>& args, const Value& self = {});
    // Calls the function property `name` of an object or element; nullopt
    // when it has no such function.
    std::optional<Value> CallMethod(const Value& object, std::string_view name, const std::vector<Value>& args);
    // Whether the object has a function property `name`.
    bool HasMethod(const Value& object, std::string_view name);
    // Runs code in the machine's own global environment.
    Value Eval(std::string_view code, std::string_view fileName = "eval");

    void CollectGarbage();
    std::size_t PinCount() const;

    struct Impl;
    Impl& GetImpl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Platform::Html::Script
