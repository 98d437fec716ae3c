// The script machine: the classes the program defines for scripts, and calls
// into script functions.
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

}  // namespace Platform::Html::Script
