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

constexpr const char* kMachineSource = "Html/Script";

void Fatal(void*, const char* msg)
{
    Ui::ReportError(kMachineSource, std::string("fatal script engine error: ") + (msg ? msg : ""));
    std::abort();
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
    heap = nullptr;
    ReleaseAllHeld();
}

void Machine::Impl::Hold(ClassId cls, void* data)
{
    if (!data || cls < 1 || cls > classes.size())
        return;
    if (cls != elementClass && !classes[cls - 1].def.finalizer)
        return;
    Held& h = held[data];
    h.cls = cls;
    ++h.count;
}

bool Machine::Impl::Release(void* data)
{
    const auto it = held.find(data);
    if (it == held.end())
        return false;
    if (--it->second.count == 0)
        held.erase(it);
    return true;
}

void Machine::Impl::ReleaseAllHeld() noexcept
{
    // Finalizers may end more objects; take the set first.
    while (!held.empty()) {
        const auto it = held.begin();
        void* data = it->first;
        const Held h = it->second;
        held.erase(it);
        for (std::uint32_t k = 0; k < h.count; ++k) {
            try {
                if (h.cls == elementClass)
                    Detail::ReleaseUse(static_cast<Detail::Node*>(data));
                else
                    classes[h.cls - 1].def.finalizer(data);
            } catch (...) {
                Ui::ReportCurrentException("Html/Script");
            }
        }
    }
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
    Value object = impl_->PinAt(ctx, -1, false);
    impl_->Hold(cls, data);
    return object;
}

void* Machine::GetInstanceData(const Value& object, ClassId cls) const
{
    COLVANE_DCHECK_UI_THREAD();
    if (!impl_->heap || !object.IsObject() || !object.Pin())
        return nullptr;
    duk_context* ctx = impl_->Ctx();
    StackGuard g(ctx);
    impl_->PushPin(ctx, *object.Pin());
    return impl_->DataAt(ctx, -1, cls);
}

void Machine::SetInstanceData(const Value& object, void* data)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!impl_->heap || !object.IsObject() || !object.Pin())
        return;  // (the machine is ending: its objects are gone)
    duk_context* ctx = impl_->Ctx();
    StackGuard g(ctx);
    impl_->PushPin(ctx, *object.Pin());
    const ClassId cls = impl_->ClassAt(ctx, -1);
    if (!cls)
        return;
    impl_->Release(impl_->DataAt(ctx, -1, cls));
    impl_->Hold(cls, data);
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

namespace {

// Pushes the object and its property `name`; the object's index when that is
// a function, else nothing.
std::optional<duk_idx_t> PushMethod(Machine::Impl& impl, duk_context* ctx, const Value& object, std::string_view name)
{
    impl.PushValue(ctx, object);
    const duk_idx_t obj = duk_get_top_index(ctx);
    if (!duk_is_object(ctx, obj))
        return std::nullopt;
    const std::string key(name);
    const char* k = key.c_str();
    impl.Protected(ctx, 0, 1, [obj, k](duk_context* c) -> duk_ret_t {
        duk_get_prop_string(c, obj, k);
        return 1;
    });
    if (!duk_is_function(ctx, -1))
        return std::nullopt;
    return obj;
}

}  // namespace

std::optional<Value> Machine::CallMethod(const Value& object, std::string_view name, const std::vector<Value>& args)
{
    COLVANE_DCHECK_UI_THREAD();
    duk_context* ctx = impl_->Ctx();
    const Impl::Running running(*impl_);
    StackGuard g(ctx);
    const std::optional<duk_idx_t> obj = PushMethod(*impl_, ctx, object, name);
    if (!obj)
        return std::nullopt;
    Value fn = impl_->ToValue(ctx, -1);
    Value self = impl_->ToValue(ctx, *obj);
    return impl_->CallOn(ctx, fn, self, args);
}

bool Machine::HasMethod(const Value& object, std::string_view name)
{
    COLVANE_DCHECK_UI_THREAD();
    duk_context* ctx = impl_->Ctx();
    const Impl::Running running(*impl_);
    StackGuard g(ctx);
    return PushMethod(*impl_, ctx, object, name).has_value();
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
