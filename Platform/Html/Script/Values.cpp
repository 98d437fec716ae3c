// The script machine: values between C++ and the engine (pins, copies both ways).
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
        // An element passed to the script again (a table to its own
        // handler for every row added) finds its object in the cache.
        if (PushCachedWrapper(ctx, e.Raw()))
            return;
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

}  // namespace Platform::Html::Script
