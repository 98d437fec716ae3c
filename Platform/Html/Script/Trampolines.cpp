// The script machine: native functions, the trampolines that enter them and
// their arguments.
#include "Platform/Html/Script/MachineImpl.h"

#include "Platform/Html/Detail/Node.h"
#include "Platform/Html/View.h"
#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/ErrorReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Platform::Html::Script {

namespace {

constexpr const char* kTrampolinesSource = "Html/Script";

}  // namespace

// ---- functions --------------------------------------------------------------

NativeFn* Machine::Impl::AddFn(ClassId cls, NativeMethod method, NativeSetter setter)
{
    auto fn = std::make_unique<NativeFn>();
    fn->impl = this;
    fn->cls = cls;
    fn->method = std::move(method);
    fn->setter = std::move(setter);
    fns.push_back(std::move(fn));
    return fns.back().get();
}

void Machine::Impl::PushFunction(duk_context* ctx, NativeFn* fn, int nargs)
{
    Protected(ctx, 0, 1, [fn, nargs](duk_context* c) -> duk_ret_t {
        duk_push_c_function(c, NativeTrampoline, nargs);
        duk_push_pointer(c, fn);
        duk_put_prop_string(c, -2, kHiddenFn);
        return 1;
    });
}

Value Machine::Impl::MakeFunction(NativeFn* fn)
{
    duk_context* ctx = Ctx();
    StackGuard g(ctx);
    PushFunction(ctx, fn);
    return PinAt(ctx, -1, true);
}

namespace {

// The C++ half of a native call; never throws. Returns the number of results
// or -1 with an error on the stack top.
int Invoke(duk_context* ctx, const CallArgs::Source& src) noexcept
{
    Machine::Impl& impl = *src.fn->impl;
    duk_context* saved = impl.current;
    impl.current = ctx;
    int rc = 0;
    std::string error;
    bool failed = false;
    try {
        CallArgs args(impl.self, src);
        if (src.fn->setter) {
            src.fn->setter(args, args[0]);
            rc = 0;
        } else {
            Value r = src.fn->method(args);
            impl.PushValue(ctx, r);
            rc = 1;
        }
    } catch (const ScriptError& e) {
        failed = true;
        error = e.what();
    } catch (...) {
        failed = true;
        error = Ui::CurrentExceptionText();
        Ui::ReportError(kTrampolinesSource, error);
    }
    impl.current = saved;
    if (!failed)
        return rc;
    const char* text = error.c_str();
    auto body = [](duk_context* c, void* u) -> duk_ret_t {
        duk_push_error_object(c, DUK_ERR_ERROR, "%s", static_cast<const char*>(u));
        return 1;
    };
    duk_safe_call(ctx, body, const_cast<char*>(text), 0, 1);
    return -1;
}

void RunFinalizer(NativeFn* fn, ClassId cls, void* data) noexcept
{
    try {
        Machine::Impl& impl = *fn->impl;
        if (!impl.Release(data))
            return;  // released already (or never held)
        if (cls == impl.elementClass) {
            Detail::ReleaseUse(static_cast<Detail::Node*>(data));
            return;
        }
        if (cls >= 1 && cls <= impl.classes.size()) {
            auto& f = impl.classes[cls - 1].def.finalizer;
            if (f)
                f(data);
        }
    } catch (...) {
        Ui::ReportCurrentException(kTrampolinesSource);
    }
}

}  // namespace

// C-style frames: only trivial locals, so an engine error may pass through.
duk_ret_t NativeTrampoline(duk_context* ctx)
{
    const duk_idx_t argc = duk_get_top(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, kHiddenFn);
    auto* fn = static_cast<NativeFn*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    duk_get_prop_string(ctx, -1, kHiddenView);
    View* view = static_cast<View*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    duk_get_prop_string(ctx, -1, kHiddenName);
    const char* name = duk_get_string(ctx, -1);  // kept alive by the function object
    duk_pop(ctx);
    duk_push_this(ctx);
    if (!fn)
        return DUK_RET_TYPE_ERROR;
    CallArgs::Source src{ctx, 0, argc, duk_get_top_index(ctx), view, fn, name};
    const int rc = Invoke(ctx, src);
    if (rc < 0)
        return duk_throw(ctx);
    return rc;
}

duk_ret_t FinalizerTrampoline(duk_context* ctx)
{
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, kHiddenFn);
    auto* fn = static_cast<NativeFn*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    if (!fn || !duk_is_object(ctx, 0))
        return 0;
    duk_get_prop_string(ctx, 0, kHiddenClass);
    const ClassId cls = duk_is_number(ctx, -1) ? ClassId(duk_get_uint(ctx, -1)) : 0;
    duk_pop(ctx);
    duk_get_prop_string(ctx, 0, kHiddenData);
    void* data = duk_get_pointer(ctx, -1);
    duk_pop(ctx);
    if (!data || !cls)
        return 0;
    duk_push_pointer(ctx, nullptr);
    duk_put_prop_string(ctx, 0, kHiddenData);
    RunFinalizer(fn, cls, data);
    return 0;
}

// ---- CallArgs ---------------------------------------------------------------

CallArgs::CallArgs(Machine& m, const Source& src) : machine_(m), src_(src), count_(std::size_t(src.count))
{
    auto& impl = m.GetImpl();
    view_ = src.view;
    if (!view_) {
        for (auto& [v, dc] : impl.docs)
            if (dc.ctx == src.ctx)
                view_ = v;
    }
    class_ = src.fn->cls;
    if (class_) {
        duk_context* ctx = src.ctx;
        const duk_idx_t t = src.thisIdx;
        StackGuard g(ctx);
        impl.Protected(ctx, 0, 1, [t](duk_context* c) -> duk_ret_t {
            if (duk_is_object(c, t))
                duk_get_prop_string(c, t, kHiddenCtor);
            else
                duk_push_undefined(c);
            return 1;
        });
        isClassCall_ = duk_is_number(ctx, -1) && ClassId(duk_get_uint(ctx, -1)) == class_;
        if (!isClassCall_)
            thisData_ = impl.DataAt(ctx, t, class_);
    }
    args_.resize(count_);
}

CallArgs::~CallArgs() = default;

const Value& CallArgs::operator[](std::size_t i) const
{
    static const Value undefined;
    if (i >= count_)
        return undefined;
    if (!args_[i])
        args_[i] = std::make_unique<Value>(machine_.GetImpl().ToValue(src_.ctx, src_.argBase + duk_idx_t(i)));
    return *args_[i];
}

const Value& CallArgs::This() const
{
    if (!this_)
        this_ = std::make_unique<Value>(machine_.GetImpl().ToValue(src_.ctx, src_.thisIdx));
    return *this_;
}

const char* CallArgs::Name() const
{
    return src_.name ? src_.name : "";
}

int CallArgs::Int(std::size_t i) const
{
    const Value& v = (*this)[i];
    if (!v.IsInt())
        throw ArgumentError(i, "integer");
    return v.AsInt();
}

double CallArgs::Float(std::size_t i) const
{
    const Value& v = (*this)[i];
    if (!v.IsNumber())
        throw ArgumentError(i, "float");
    return v.AsFloat();
}

std::string CallArgs::String(std::size_t i) const
{
    const Value& v = (*this)[i];
    if (!v.IsString())
        throw ArgumentError(i, "string");
    return v.AsString();
}

bool CallArgs::Bool(std::size_t i) const
{
    const Value& v = (*this)[i];
    if (!v.IsBool())
        throw ArgumentError(i, "boolean");
    return v.AsBool();
}

Element CallArgs::GetElement(std::size_t i) const
{
    const Value& v = (*this)[i];
    if (!v.IsElement())
        throw ArgumentError(i, "element");
    return v.AsElement();
}

void CallArgs::KeepElementObject(std::size_t i) const
{
    if (i < count_)
        machine_.GetImpl().KeepWrapper(src_.ctx, src_.argBase + duk_idx_t(i));
}

Value CallArgs::Function(std::size_t i) const
{
    const Value& v = (*this)[i];
    if (!v.IsFunction())
        throw ArgumentError(i, "function");
    return v;
}

Value CallArgs::Object(std::size_t i) const
{
    const Value& v = (*this)[i];
    if (!v.IsObject() && !v.IsElement())
        throw ArgumentError(i, "object");
    return v;
}

}  // namespace Platform::Html::Script
