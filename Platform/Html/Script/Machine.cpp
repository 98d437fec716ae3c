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

constexpr const char* kSource = "Html/Script";
constexpr const char* kHiddenCtor = "\xFF"
                                    "cvCtor";
constexpr const char* kHiddenName = "\xFF"
                                    "cvName";
constexpr int kMaxDepth = 32;
// The longest array handed over: a script makes an array of any length
// without storage (`a.length = 4294967295`), which the copy would need.
constexpr duk_size_t kMaxArrayLength = duk_size_t(1) << 20;

// Marks an object as being copied for the scope.
struct Copying {
    std::vector<void*>& path;
    Copying(std::vector<void*>& p, void* object) : path(p) { path.push_back(object); }
    ~Copying() { path.pop_back(); }
};

// Restores the stack top when a C++ scope ends (also on exceptions).
struct StackGuard {
    duk_context* ctx;
    duk_idx_t top;
    explicit StackGuard(duk_context* c) : ctx(c), top(duk_get_top(c)) {}
    ~StackGuard()
    {
        if (duk_get_top(ctx) > top)
            duk_set_top(ctx, top);
    }
};

void Fatal(void*, const char* msg)
{
    Ui::ReportError(kSource, std::string("fatal script engine error: ") + (msg ? msg : ""));
    std::abort();
}

void Reserve(duk_context* ctx, duk_idx_t n)
{
    if (!duk_check_stack(ctx, n))
        throw ScriptError("script value stack exhausted");
}

std::string StringAt(duk_context* ctx, duk_idx_t idx)
{
    duk_size_t len = 0;
    const char* s = duk_get_lstring(ctx, idx, &len);
    return s ? std::string(s, len) : std::string();
}

}  // namespace

std::string ScriptError::Where() const
{
    if (file_.empty())
        return what();
    return std::string(what()) + " (" + file_ + ":" + std::to_string(line_) + ")";
}

namespace {
std::string ArgumentText(std::size_t position, std::string_view expecting)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "parameter %d, expecting %.*s", int(position), int(expecting.size()),
                  expecting.data());
    return buf;
}
}  // namespace

ArgumentError::ArgumentError(std::size_t position, std::string_view expecting)
    : ScriptError(ArgumentText(position, expecting))
{}

// ---- pins -------------------------------------------------------------------

PinSlot::~PinSlot()
{
    auto c = core.lock();
    if (!c || !c->alive)
        return;
    duk_context* ctx = (c->current && *c->current) ? *c->current : c->heap;
    std::uint32_t k = key;
    auto body = [](duk_context* x, void* u) -> duk_ret_t {
        duk_push_heap_stash(x);
        duk_get_prop_string(x, -1, "pins");
        duk_del_prop_index(x, -1, *static_cast<std::uint32_t*>(u));
        duk_pop_2(x);
        return 0;
    };
    duk_safe_call(ctx, body, &k, 0, 1);
    duk_pop(ctx);
    --c->count;
}

bool SameScriptObject(const PinSlot& a, const PinSlot& b) noexcept
{
    auto c = a.core.lock();
    if (!c || !c->alive || c != b.core.lock())
        return false;
    if (a.key == b.key)
        return true;
    duk_context* ctx = (c->current && *c->current) ? *c->current : c->heap;
    std::uint32_t keys[2] = {a.key, b.key};
    auto body = [](duk_context* x, void* u) -> duk_ret_t {
        auto* k = static_cast<std::uint32_t*>(u);
        duk_push_heap_stash(x);
        duk_get_prop_string(x, -1, "pins");
        duk_get_prop_index(x, -1, k[0]);
        duk_get_prop_index(x, -2, k[1]);
        const bool same = duk_strict_equals(x, -1, -2);
        duk_pop_n(x, 4);
        duk_push_boolean(x, same);
        return 1;
    };
    const bool ok = duk_safe_call(ctx, body, keys, 0, 1) == DUK_EXEC_SUCCESS && duk_get_boolean(ctx, -1);
    duk_pop(ctx);
    return ok;
}

// ---- the machine's core -----------------------------------------------------

Machine::Impl::Impl(Machine& m) : self(m)
{
    heap = duk_create_heap(nullptr, nullptr, nullptr, nullptr, Fatal);
    if (!heap)
        throw std::runtime_error("cannot create the script heap");
    pins = std::make_shared<PinCore>();
    pins->heap = heap;
    pins->current = &current;
    Protected(heap, 0, 0, [](duk_context* c) -> duk_ret_t {
        duk_push_heap_stash(c);
        duk_push_object(c);
        duk_put_prop_string(c, -2, "pins");
        duk_push_object(c);
        duk_put_prop_string(c, -2, "wrappers");
        duk_get_global_string(c, "Date");
        duk_get_prop_string(c, -1, "prototype");
        duk_get_prop_string(c, -1, "getTime");
        duk_put_prop_string(c, -4, "DateGetTime");
        duk_pop(c);
        duk_put_prop_string(c, -2, "Date");
        duk_get_global_string(c, "Object");
        duk_get_prop_string(c, -1, "prototype");
        duk_get_prop_string(c, -1, "toString");
        duk_put_prop_string(c, -4, "ObjectToString");
        duk_pop_3(c);
        return 0;
    });
}

Machine::Impl::~Impl()
{
    docs.clear();
    retired.clear();
    behaviorCallers.clear();
    for (auto& c : classes) {
        c.ctor = {};
        c.proto = {};
    }
    pins->alive = false;
    duk_destroy_heap(heap);  // runs the finalizers of every remaining object
}

void Machine::Impl::ThrowTop(duk_context* ctx, duk_idx_t n)
{
    ScriptError e = ErrorAt(ctx, -n);
    duk_pop_n(ctx, n);
    throw e;
}

ScriptError Machine::Impl::ErrorAt(duk_context* ctx, duk_idx_t idx)
{
    idx = duk_normalize_index(ctx, idx);
    std::string message, file;
    int line = 0;
    if (duk_check_stack(ctx, 4) && duk_is_error(ctx, idx)) {
        struct Parts {
            duk_idx_t idx;
        } parts{idx};
        auto body = [](duk_context* c, void* u) -> duk_ret_t {
            const duk_idx_t i = static_cast<Parts*>(u)->idx;
            duk_get_prop_string(c, i, "message");
            duk_get_prop_string(c, i, "fileName");
            duk_get_prop_string(c, i, "lineNumber");
            return 3;
        };
        if (duk_safe_call(ctx, body, &parts, 0, 3) == DUK_EXEC_SUCCESS) {
            message = StringAt(ctx, -3);
            file = StringAt(ctx, -2);
            line = duk_get_int(ctx, -1);
        }
        duk_pop_3(ctx);
    }
    if (message.empty()) {
        duk_dup(ctx, idx);
        message = duk_safe_to_string(ctx, -1);
        duk_pop(ctx);
    }
    return ScriptError(message, file, line);
}

// ---- values -----------------------------------------------------------------

void Machine::Impl::PushPin(duk_context* ctx, const PinSlot& pin)
{
    std::uint32_t key = pin.key;
    Protected(ctx, 0, 1, [&key](duk_context* c) -> duk_ret_t {
        duk_push_heap_stash(c);
        duk_get_prop_string(c, -1, "pins");
        duk_get_prop_index(c, -1, key);
        duk_replace(c, -3);
        duk_pop(c);
        return 1;
    });
}

Value Machine::Impl::PinAt(duk_context* ctx, duk_idx_t idx, bool isFunction, std::string name)
{
    idx = duk_normalize_index(ctx, idx);
    std::uint32_t key = pins->next++;
    Protected(ctx, 0, 0, [&key, idx](duk_context* c) -> duk_ret_t {
        duk_push_heap_stash(c);
        duk_get_prop_string(c, -1, "pins");
        duk_dup(c, idx);
        duk_put_prop_index(c, -2, key);
        duk_pop_2(c);
        return 0;
    });
    auto slot = std::make_shared<PinSlot>();
    slot->core = pins;
    slot->key = key;
    ++pins->count;
    return Value::ScriptObject(std::move(slot), isFunction, std::move(name));
}

ClassId Machine::Impl::ClassAt(duk_context* ctx, duk_idx_t idx)
{
    idx = duk_normalize_index(ctx, idx);
    if (!duk_is_object(ctx, idx))
        return 0;
    StackGuard g(ctx);
    Protected(ctx, 0, 1, [idx](duk_context* c) -> duk_ret_t {
        duk_get_prop_string(c, idx, kHiddenClass);
        return 1;
    });
    return duk_is_number(ctx, -1) ? ClassId(duk_get_uint(ctx, -1)) : 0;
}

void* Machine::Impl::DataAt(duk_context* ctx, duk_idx_t idx, ClassId cls)
{
    idx = duk_normalize_index(ctx, idx);
    if (ClassAt(ctx, idx) != cls || cls == 0)
        return nullptr;
    StackGuard g(ctx);
    Protected(ctx, 0, 1, [idx](duk_context* c) -> duk_ret_t {
        duk_get_prop_string(c, idx, kHiddenData);
        return 1;
    });
    return duk_get_pointer(ctx, -1);
}

bool Machine::Impl::IsInstanceOf(duk_context* ctx, duk_idx_t idx, ClassId cls)
{
    return ClassAt(ctx, idx) == cls;
}

void Machine::Impl::PushValue(duk_context* ctx, const Value& v, int depth)
{
    if (depth > kMaxDepth)
        throw ScriptError("value nesting too deep");
    Reserve(ctx, 4);
    switch (v.GetType()) {
    case Value::Type::Undefined: duk_push_undefined(ctx); return;
    case Value::Type::Null: duk_push_null(ctx); return;
    case Value::Type::Bool: duk_push_boolean(ctx, v.AsBool()); return;
    case Value::Type::Int: duk_push_int(ctx, v.AsInt()); return;
    case Value::Type::Float: duk_push_number(ctx, v.AsFloat()); return;
    case Value::Type::String: {
        const std::string& s = v.AsString();
        const char* p = s.data();
        duk_size_t n = s.size();
        Protected(ctx, 0, 1, [p, n](duk_context* c) -> duk_ret_t {
            duk_push_lstring(c, p, n);
            return 1;
        });
        return;
    }
    case Value::Type::Date: {
        const std::int64_t us = v.AsDate();
        std::int64_t ms = us / 1000, rest = us % 1000;
        if (rest < 0) {
            rest += 1000;
            --ms;
        }
        double dms = double(ms);
        double drest = double(rest);
        Protected(ctx, 0, 1, [dms, drest](duk_context* c) -> duk_ret_t {
            duk_push_heap_stash(c);
            duk_get_prop_string(c, -1, "Date");
            duk_push_number(c, dms);
            duk_new(c, 1);
            if (drest != 0) {
                duk_push_number(c, drest);
                duk_put_prop_string(c, -2, kHiddenMicros);
            }
            duk_replace(c, -2);
            return 1;
        });
        return;
    }
    case Value::Type::Array: {
        Protected(ctx, 0, 1, [](duk_context* c) -> duk_ret_t {
            duk_push_array(c);
            return 1;
        });
        const duk_idx_t arr = duk_get_top_index(ctx);
        duk_uarridx_t i = 0;
        for (const auto& e : v.AsArray()) {
            PushValue(ctx, e, depth + 1);
            Protected(ctx, 1, 0, [arr, i](duk_context* c) -> duk_ret_t {
                duk_put_prop_index(c, arr, i);
                return 0;
            });
            ++i;
        }
        return;
    }
    case Value::Type::Map: {
        Protected(ctx, 0, 1, [](duk_context* c) -> duk_ret_t {
            duk_push_object(c);
            return 1;
        });
        const duk_idx_t obj = duk_get_top_index(ctx);
        for (const auto& [k, e] : v.AsMap()) {
            PushValue(ctx, e, depth + 1);
            const char* p = k.data();
            duk_size_t n = k.size();
            Protected(ctx, 1, 0, [obj, p, n](duk_context* c) -> duk_ret_t {
                duk_put_prop_lstring(c, obj, p, n);
                return 0;
            });
        }
        return;
    }
    case Value::Type::Object:
    case Value::Type::Function:
        if (!v.Pin()) {
            duk_push_undefined(ctx);
            return;
        }
        PushPin(ctx, *v.Pin());
        return;
    case Value::Type::Element: {
        Element e = v.AsElement();
        if (!e) {
            duk_push_null(ctx);
            return;
        }
        Value w = WrapperOf(e.Raw());
        PushPin(ctx, *w.Pin());
        return;
    }
    }
}

Value Machine::Impl::ToValue(duk_context* ctx, duk_idx_t idx, int depth)
{
    if (depth > kMaxDepth)
        throw ScriptError("value nesting too deep");
    idx = duk_normalize_index(ctx, idx);
    Reserve(ctx, 4);
    switch (duk_get_type(ctx, idx)) {
    case DUK_TYPE_NONE:
    case DUK_TYPE_UNDEFINED: return {};
    case DUK_TYPE_NULL: return Value::Null();
    case DUK_TYPE_BOOLEAN: return Value(bool(duk_get_boolean(ctx, idx)));
    case DUK_TYPE_NUMBER: {
        const double d = duk_get_number(ctx, idx);
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) <= 2147483647.0 && !(d == 0 && std::signbit(d)))
            return Value(int(d));
        return Value(d);
    }
    case DUK_TYPE_STRING: return Value(StringAt(ctx, idx));
    case DUK_TYPE_POINTER: return {};
    case DUK_TYPE_LIGHTFUNC: return PinAt(ctx, idx, true);
    default: break;
    }
    StackGuard g(ctx);
    if (duk_is_function(ctx, idx)) {
        Protected(ctx, 0, 1, [idx](duk_context* c) -> duk_ret_t {
            duk_get_prop_string(c, idx, "name");
            return 1;
        });
        return PinAt(ctx, idx, true, StringAt(ctx, -1));
    }
    // An array or object that contains itself is handed over by reference
    // where it comes again, not copied without end.
    void* const object = duk_get_heapptr(ctx, idx);
    if (std::find(copying.begin(), copying.end(), object) != copying.end())
        return PinAt(ctx, idx, false);
    if (duk_is_array(ctx, idx)) {
        const Copying mark(copying, object);
        Value::Array out;
        const duk_size_t n = duk_get_length(ctx, idx);
        if (n > kMaxArrayLength)
            throw ScriptError("array too long: " + std::to_string(n) + " elements, at most " +
                              std::to_string(kMaxArrayLength));
        out.reserve(n);
        for (duk_uarridx_t i = 0; i < n; ++i) {
            Protected(ctx, 0, 1, [idx, i](duk_context* c) -> duk_ret_t {
                duk_get_prop_index(c, idx, i);
                return 1;
            });
            out.push_back(ToValue(ctx, -1, depth + 1));
            duk_pop(ctx);
        }
        return Value(std::move(out));
    }
    if (!duk_is_object(ctx, idx))
        return PinAt(ctx, idx, false);  // buffers
    if (const ClassId cls = ClassAt(ctx, idx)) {
        if (cls == elementClass) {
            auto* node = static_cast<Detail::Node*>(DataAt(ctx, idx, cls));
            return node ? Value(Element(node)) : Value::Null();
        }
        return PinAt(ctx, idx, false);
    }
    // Date, plain object or something else? Every document's script has
    // built-ins of its own, so neither is told by its constructor or
    // prototype. A date is what the engine's own Object.prototype.toString
    // names "[object Date]" and its own Date.prototype.getTime accepts: both
    // look at what the object is, not where it was made or what it inherits,
    // and run no script code. A plain object has no prototype or one that
    // has none itself (the Object.prototype of whichever document made it).
    struct Kind {
        duk_idx_t idx;
        bool plain;
        bool isDate;
        double ms;
        double rest;
    } kind{idx, false, false, 0, 0};
    Protected(ctx, 0, 0, [&kind](duk_context* c) -> duk_ret_t {
        const duk_idx_t i = kind.idx;
        duk_push_heap_stash(c);
        duk_get_prop_string(c, -1, "ObjectToString");
        duk_dup(c, i);
        duk_call_method(c, 0);
        const bool dateClass = std::strcmp(duk_get_string(c, -1), "[object Date]") == 0;
        duk_pop(c);
        if (dateClass) {
            duk_get_prop_string(c, -1, "DateGetTime");
            duk_dup(c, i);
            if (duk_pcall_method(c, 0) == DUK_EXEC_SUCCESS) {
                kind.isDate = true;
                kind.ms = duk_get_number(c, -1);
                duk_get_prop_string(c, i, kHiddenMicros);
                kind.rest = duk_is_number(c, -1) ? duk_get_number(c, -1) : 0.0;
                duk_pop(c);
            }
            duk_pop(c);
        }
        duk_pop(c);
        if (kind.isDate)
            return 0;
        duk_get_prototype(c, i);
        if (duk_is_undefined(c, -1) || duk_is_null(c, -1)) {
            kind.plain = true;
        } else {
            duk_get_prototype(c, -1);
            kind.plain = duk_is_undefined(c, -1) || duk_is_null(c, -1);
            duk_pop(c);
        }
        duk_pop(c);
        return 0;
    });
    const bool plain = kind.plain;
    if (kind.isDate) {
        // getTime gives whole milliseconds within 100,000,000 days of 1970,
        // or NaN for an invalid date; the extra microseconds are ours.
        if (!std::isfinite(kind.ms))
            return Value::Null();
        const double rest = kind.rest >= 0 && kind.rest < 1000 ? std::trunc(kind.rest) : 0.0;
        return Value::Date(std::int64_t(kind.ms) * 1000 + std::int64_t(rest));
    }
    if (!plain)
        return PinAt(ctx, idx, false);
    const Copying mark(copying, object);
    // Own enumerable keys, then their values.
    Protected(ctx, 0, 1, [idx](duk_context* c) -> duk_ret_t {
        duk_push_array(c);
        duk_enum(c, idx, DUK_ENUM_OWN_PROPERTIES_ONLY);
        duk_uarridx_t i = 0;
        while (duk_next(c, -1, 0))
            duk_put_prop_index(c, -3, i++);
        duk_pop(c);
        return 1;
    });
    const duk_idx_t keys = duk_get_top_index(ctx);
    Value::Map out;
    const duk_size_t n = duk_get_length(ctx, keys);
    for (duk_uarridx_t i = 0; i < n; ++i) {
        Protected(ctx, 0, 2, [idx, keys, i](duk_context* c) -> duk_ret_t {
            duk_get_prop_index(c, keys, i);
            duk_dup(c, -1);
            duk_get_prop(c, idx);
            return 2;
        });
        std::string key = StringAt(ctx, -2);
        out.emplace_back(std::move(key), ToValue(ctx, -1, depth + 1));
        duk_pop_2(ctx);
    }
    return Value(std::move(out));
}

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
        Ui::ReportError(kSource, error);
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
        Ui::ReportCurrentException(kSource);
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

// ---- classes ----------------------------------------------------------------

void Machine::Impl::BuildClass(ClassId id)
{
    ClassRec& rec = classes[id - 1];
    duk_context* ctx = Ctx();
    StackGuard g(ctx);
    // The constructor: `new Name()` or `Name()` gives an instance without data.
    Machine* m = &self;
    Impl* impl = this;
    PushFunction(ctx, AddFn(0, [m, impl, id](CallArgs& a) {
                     auto& construct = impl->classes[id - 1].def.construct;
                     return m->CreateObject(id, construct ? construct(a) : nullptr);
                 }));
    const duk_idx_t ctor = duk_get_top_index(ctx);
    Protected(ctx, 0, 1, [](duk_context* c) -> duk_ret_t {
        duk_push_object(c);
        return 1;
    });
    const duk_idx_t proto = duk_get_top_index(ctx);
    std::uint32_t cid = id;
    Protected(ctx, 0, 0, [ctor, proto, cid](duk_context* c) -> duk_ret_t {
        duk_push_uint(c, cid);
        duk_put_prop_string(c, ctor, kHiddenCtor);
        duk_push_string(c, "prototype");
        duk_dup(c, proto);
        duk_def_prop(c, ctor,
                     DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE |
                         DUK_DEFPROP_CLEAR_CONFIGURABLE | DUK_DEFPROP_FORCE);
        duk_dup(c, ctor);
        duk_put_prop_string(c, proto, "constructor");
        return 0;
    });
    if (rec.def.finalizer || id == elementClass) {
        NativeFn* fin = AddFn(id, {});
        Protected(ctx, 0, 0, [proto, fin](duk_context* c) -> duk_ret_t {
            duk_push_c_function(c, FinalizerTrampoline, 2);
            duk_push_pointer(c, fin);
            duk_put_prop_string(c, -2, kHiddenFn);
            duk_set_finalizer(c, proto);
            return 0;
        });
    }
    for (auto& [name, method] : rec.def.methods) {
        PushFunction(ctx, AddFn(id, method));
        const char* n = name.c_str();
        Protected(ctx, 1, 0, [ctor, proto, n](duk_context* c) -> duk_ret_t {
            duk_dup(c, -1);
            duk_put_prop_string(c, proto, n);
            duk_put_prop_string(c, ctor, n);
            return 0;
        });
    }
    for (auto& p : rec.def.properties) {
        PushFunction(ctx, AddFn(id, p.get));
        const bool hasSetter = bool(p.set);
        if (hasSetter)
            PushFunction(ctx, AddFn(id, {}, p.set));
        const char* n = p.name.c_str();
        Protected(ctx, hasSetter ? 2 : 1, 0, [proto, n, hasSetter](duk_context* c) -> duk_ret_t {
            duk_push_string(c, n);
            duk_insert(c, hasSetter ? -3 : -2);
            duk_def_prop(c, proto,
                         DUK_DEFPROP_HAVE_GETTER | (hasSetter ? DUK_DEFPROP_HAVE_SETTER : 0) |
                             DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_CLEAR_ENUMERABLE);
            return 0;
        });
    }
    for (auto& [name, value] : rec.def.constants) {
        const char* n = name.c_str();
        const int v = value;
        Protected(ctx, 0, 0, [ctor, proto, n, v](duk_context* c) -> duk_ret_t {
            for (duk_idx_t target : {ctor, proto}) {
                duk_push_string(c, n);
                duk_push_int(c, v);
                duk_def_prop(c, target,
                             DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE |
                                 DUK_DEFPROP_FORCE);
            }
            return 0;
        });
    }
    rec.ctor = PinAt(ctx, ctor, true, rec.def.name);
    rec.proto = PinAt(ctx, proto, false);
}

void Machine::Impl::InstallClasses(duk_context* ctx)
{
    StackGuard g(ctx);
    for (auto& rec : classes) {
        if (!rec.ctor.Pin())
            continue;
        PushPin(ctx, *rec.ctor.Pin());
        const char* n = rec.def.name.c_str();
        Protected(ctx, 1, 0, [n](duk_context* c) -> duk_ret_t {
            duk_put_global_string(c, n);
            return 0;
        });
    }
}

Value Machine::Impl::CallOn(duk_context* ctx, const Value& fn, const Value& selfValue, const std::vector<Value>& args)
{
    const Running running(*this);
    StackGuard g(ctx);
    Reserve(ctx, duk_idx_t(args.size()) + 4);
    PushValue(ctx, fn);
    PushValue(ctx, selfValue);
    for (const auto& a : args)
        PushValue(ctx, a);
    duk_context* saved = current;
    current = ctx;
    const int rc = duk_pcall_method(ctx, duk_idx_t(args.size()));
    current = saved;
    if (rc != DUK_EXEC_SUCCESS)
        ThrowTop(ctx, 1);
    return ToValue(ctx, -1);
}

// ---- Machine ----------------------------------------------------------------

Machine::Machine() : impl_((COLVANE_DCHECK_UI_THREAD(), std::make_unique<Impl>(*this)))
{
    impl_->DefineElementClass();
}

Machine::~Machine()
{
    COLVANE_DCHECK_UI_THREAD();
}

ClassId Machine::DefineClass(ClassDef def)
{
    COLVANE_DCHECK_UI_THREAD();
    ClassId id = 0;
    for (std::size_t i = 0; i < impl_->classes.size(); ++i)
        if (impl_->classes[i].def.name == def.name)
            id = ClassId(i + 1);
    if (!id) {
        impl_->classes.push_back({});
        id = ClassId(impl_->classes.size());
    }
    impl_->classes[id - 1].def = std::move(def);
    impl_->BuildClass(id);
    impl_->InstallClasses(impl_->heap);
    for (auto& [view, dc] : impl_->docs)
        impl_->InstallClasses(dc.ctx);
    return id;
}

std::optional<ClassId> Machine::FindClass(std::string_view name) const
{
    COLVANE_DCHECK_UI_THREAD();
    for (std::size_t i = 0; i < impl_->classes.size(); ++i)
        if (impl_->classes[i].def.name == name)
            return ClassId(i + 1);
    return std::nullopt;
}

const std::string& Machine::ClassName(ClassId id) const
{
    static const std::string none;
    return id >= 1 && id <= impl_->classes.size() ? impl_->classes[id - 1].def.name : none;
}

Value Machine::CreateObject(ClassId cls, void* data)
{
    COLVANE_DCHECK_UI_THREAD();
    if (cls < 1 || cls > impl_->classes.size())
        throw ScriptError("unknown script class");
    duk_context* ctx = impl_->Ctx();
    StackGuard g(ctx);
    impl_->PushPin(ctx, *impl_->classes[cls - 1].proto.Pin());
    std::uint32_t c = cls;
    impl_->Protected(ctx, 1, 1, [data, c](duk_context* x) -> duk_ret_t {
        duk_push_object(x);
        duk_dup(x, -2);
        duk_set_prototype(x, -2);
        duk_push_pointer(x, data);
        duk_put_prop_string(x, -2, kHiddenData);
        duk_push_uint(x, c);
        duk_put_prop_string(x, -2, kHiddenClass);
        return 1;
    });
    return impl_->PinAt(ctx, -1, false);
}

void* Machine::GetInstanceData(const Value& object, ClassId cls) const
{
    COLVANE_DCHECK_UI_THREAD();
    if (!object.IsObject() || !object.Pin())
        return nullptr;
    duk_context* ctx = impl_->Ctx();
    StackGuard g(ctx);
    impl_->PushPin(ctx, *object.Pin());
    return impl_->DataAt(ctx, -1, cls);
}

void Machine::SetInstanceData(const Value& object, void* data)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!object.IsObject() || !object.Pin())
        return;
    duk_context* ctx = impl_->Ctx();
    StackGuard g(ctx);
    impl_->PushPin(ctx, *object.Pin());
    if (!impl_->ClassAt(ctx, -1))
        return;
    impl_->Protected(ctx, 0, 0, [data](duk_context* x) -> duk_ret_t {
        duk_push_pointer(x, data);
        duk_put_prop_string(x, -2, kHiddenData);
        return 0;
    });
}

std::optional<ClassId> Machine::ClassOf(const Value& object) const
{
    COLVANE_DCHECK_UI_THREAD();
    if (object.IsElement())
        return impl_->elementClass;
    if (!object.IsObject() || !object.Pin())
        return std::nullopt;
    duk_context* ctx = impl_->Ctx();
    StackGuard g(ctx);
    impl_->PushPin(ctx, *object.Pin());
    const ClassId c = impl_->ClassAt(ctx, -1);
    return c ? std::optional<ClassId>(c) : std::nullopt;
}

Value Machine::Call(const Value& function, const std::vector<Value>& args, const Value& self)
{
    COLVANE_DCHECK_UI_THREAD();
    return impl_->CallOn(impl_->Ctx(), function, self, args);
}

std::optional<Value> Machine::CallMethod(const Value& object, std::string_view name, const std::vector<Value>& args)
{
    COLVANE_DCHECK_UI_THREAD();
    duk_context* ctx = impl_->Ctx();
    const Impl::Running running(*impl_);
    StackGuard g(ctx);
    impl_->PushValue(ctx, object);
    const duk_idx_t obj = duk_get_top_index(ctx);
    if (!duk_is_object(ctx, obj))
        return std::nullopt;
    const std::string key(name);
    const char* k = key.c_str();
    impl_->Protected(ctx, 0, 1, [obj, k](duk_context* c) -> duk_ret_t {
        duk_get_prop_string(c, obj, k);
        return 1;
    });
    if (!duk_is_function(ctx, -1))
        return std::nullopt;
    Value fn = impl_->ToValue(ctx, -1);
    Value self = impl_->ToValue(ctx, obj);
    return impl_->CallOn(ctx, fn, self, args);
}

Value Machine::Eval(std::string_view code, std::string_view fileName)
{
    COLVANE_DCHECK_UI_THREAD();
    duk_context* ctx = impl_->Ctx();
    const Impl::Running running(*impl_);
    StackGuard g(ctx);
    impl_->PushValue(ctx, Value(fileName));
    if (duk_pcompile_lstring_filename(ctx, 0, code.data(), code.size()) != DUK_EXEC_SUCCESS)
        impl_->ThrowTop(ctx, 1);
    duk_context* saved = impl_->current;
    impl_->current = ctx;
    const int rc = duk_pcall(ctx, 0);
    impl_->current = saved;
    if (rc != DUK_EXEC_SUCCESS)
        impl_->ThrowTop(ctx, 1);
    return impl_->ToValue(ctx, -1);
}

void Machine::CollectGarbage()
{
    COLVANE_DCHECK_UI_THREAD();
    duk_gc(impl_->heap, 0);
    duk_gc(impl_->heap, 0);
}

std::size_t Machine::PinCount() const
{
    return impl_->pins->count;
}

}  // namespace Platform::Html::Script
