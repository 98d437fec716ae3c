#pragma once
// Internal: the Duktape side of the script machine. Not for the program.
//
// The rule that keeps C++ and Duktape apart: code that has C++ objects with
// destructors on its frame never calls a Duktape function that can throw;
// such calls go through Protected(), whose body holds nothing but trivially
// destructible captures and Duktape calls, and whose failure comes back as a
// C++ ScriptError. Native functions are entered through trampolines that
// catch every C++ exception and raise the script error only after every C++
// object of the call is gone.
#include "Platform/Html/Events.h"
#include "Platform/Html/Script/Machine.h"

#include <duktape.h>

#include <map>
#include <type_traits>
#include <unordered_map>

namespace Platform::Html::Detail {
struct Node;
}

namespace Platform::Html::Script {

struct PinCore {
    duk_context* heap = nullptr;
    duk_context** current = nullptr;  // the context to use for engine calls
    bool alive = true;
    std::uint32_t next = 1;
    std::size_t count = 0;
};

struct PinSlot {
    std::weak_ptr<PinCore> core;
    std::uint32_t key = 0;
    ~PinSlot();
};

struct NativeFn {
    Machine::Impl* impl = nullptr;  // Machine::Impl is declared in Machine.h
    ClassId cls = 0;
    NativeMethod method;
    NativeSetter setter;  // set: a setter (method is unused)
};

struct CallArgs::Source {
    duk_context* ctx;
    duk_idx_t argBase;  // index of argument 0
    duk_idx_t count;
    duk_idx_t thisIdx;
    View* view;
    const NativeFn* fn;
    const char* name;  // the name bound to the function object (view and behaviour methods)
};

inline constexpr const char* kHiddenFn = "\xFF"
                                         "cvFn";
inline constexpr const char* kHiddenData = "\xFF"
                                           "cvData";
inline constexpr const char* kHiddenClass = "\xFF"
                                            "cvCls";
inline constexpr const char* kHiddenView = "\xFF"
                                           "cvView";
inline constexpr const char* kHiddenMicros = "\xFF"
                                             "cvUs";
inline constexpr const char* kHiddenListeners = "\xFF"
                                                "cvListeners";

// Shared by the machine's sources (values, trampolines, classes).

inline constexpr const char* kHiddenCtor = "\xFF"
                                           "cvCtor";
inline constexpr const char* kHiddenName = "\xFF"
                                           "cvName";
inline constexpr int kMaxDepth = 32;
// The longest array handed over: a script makes an array of any length
// without storage (`a.length = 4294967295`), which the copy would need.
inline constexpr duk_size_t kMaxArrayLength = duk_size_t(1) << 20;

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

inline void Reserve(duk_context* ctx, duk_idx_t n)
{
    if (!duk_check_stack(ctx, n))
        throw ScriptError("script value stack exhausted");
}

inline std::string StringAt(duk_context* ctx, duk_idx_t idx)
{
    duk_size_t len = 0;
    const char* s = duk_get_lstring(ctx, idx, &len);
    return s ? std::string(s, len) : std::string();
}

struct Machine::Impl {
    Machine& self;
    duk_context* heap = nullptr;
    duk_context* current = nullptr;
    std::shared_ptr<PinCore> pins;

    struct ClassRec {
        ClassDef def;
        Value ctor;
        Value proto;
    };
    std::vector<ClassRec> classes;  // ClassId - 1
    std::vector<std::unique_ptr<NativeFn>> fns;
    ClassId elementClass = 0;
    std::size_t wrapperCount = 0;

    // What the script objects of finalized classes hold (and the element
    // uses of element objects), until their finalizers release it. The engine
    // can free an object without calling its finalizer (one let go while a
    // form's script runs inside the program's own call); whatever is still
    // held when the machine ends is released then.
    struct Held {
        ClassId cls = 0;
        std::uint32_t count = 0;
    };
    std::unordered_map<void*, Held> held;
    void Hold(ClassId cls, void* data);
    bool Release(void* data);  // false when it was not held
    void ReleaseAllHeld() noexcept;

    struct DocContext {
        Value thread;
        duk_context* ctx = nullptr;
    };
    std::map<View*, DocContext> docs;
    // Script calls under way, and the threads of documents unloaded meanwhile:
    // a document may be unloaded by what its own script called, so its thread
    // is kept until no script runs any more.
    int running = 0;
    std::vector<Value> retired;
    struct Running {
        Impl& impl;
        explicit Running(Impl& i) : impl(i) { ++impl.running; }
        ~Running()
        {
            if (--impl.running == 0 && !impl.retired.empty()) {
                const std::vector<Value> done = std::move(impl.retired);
                impl.retired.clear();
            }
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    };
    std::map<std::string, Value, std::less<>> behaviorCallers;  // per method name
    // The arrays and plain objects being copied by ToValue, outermost first:
    // one met again inside itself is handed over by reference.
    std::vector<void*> copying;

    explicit Impl(Machine& m);
    ~Impl();

    // Runs body(ctx) -> duk_ret_t protected; nrets values are left on the
    // stack. A Duktape error becomes a ScriptError (the stack is restored).
    template <class F>
    void Protected(duk_context* ctx, duk_idx_t nargs, duk_idx_t nrets, F&& body)
    {
        using Body = std::remove_reference_t<F>;
        static_assert(std::is_trivially_destructible_v<Body>, "protected bodies hold only trivial captures");
        auto tramp = [](duk_context* c, void* udata) -> duk_ret_t { return (*static_cast<Body*>(udata))(c); };
        if (duk_safe_call(ctx, tramp, &body, nargs, nrets) != DUK_EXEC_SUCCESS)
            ThrowTop(ctx, nrets);
    }
    // The error at the top of the stack as a ScriptError; pops n values.
    [[noreturn]] void ThrowTop(duk_context* ctx, duk_idx_t n);
    ScriptError ErrorAt(duk_context* ctx, duk_idx_t idx);

    duk_context* Ctx() const { return current ? current : heap; }

    // Values.
    void PushValue(duk_context* ctx, const Value& v, int depth = 0);
    Value ToValue(duk_context* ctx, duk_idx_t idx, int depth = 0);
    Value PinAt(duk_context* ctx, duk_idx_t idx, bool isFunction, std::string name = {});
    void PushPin(duk_context* ctx, const PinSlot& pin);
    bool IsInstanceOf(duk_context* ctx, duk_idx_t idx, ClassId cls);
    void* DataAt(duk_context* ctx, duk_idx_t idx, ClassId cls);
    ClassId ClassAt(duk_context* ctx, duk_idx_t idx);

    // Functions.
    NativeFn* AddFn(ClassId cls, NativeMethod method, NativeSetter setter = {});
    void PushFunction(duk_context* ctx, NativeFn* fn, int nargs = DUK_VARARGS);
    Value MakeFunction(NativeFn* fn);

    // Classes.
    void BuildClass(ClassId id);
    void InstallClasses(duk_context* ctx);  // into ctx's global object

    // Elements.
    Value WrapperOf(Detail::Node* node);
    // Pushes the element's cached script object as it is (not pinned); false,
    // with nothing pushed, when it has none.
    bool PushCachedWrapper(duk_context* ctx, Detail::Node* node);
    // The element object at idx becomes its element's cached object when the
    // element is in a document and has none.
    void KeepWrapper(duk_context* ctx, duk_idx_t idx);
    void Evict(Detail::Node* top);
    void DefineElementClass();

    // Documents.
    void CreateDocContext(View& view);
    void DestroyDocContext(View& view);
    void DefineViewMethods(View& view);
    Value RunScript(View& view, std::string_view code, std::string_view fileName);
    std::optional<Value> CallGlobal(View& view, std::string_view name, const std::vector<Value>& args);
    bool DispatchListeners(const Element& el, Event& e);
    void InstallBehaviorMethods(Detail::Node* node);
    void InstallBehaviorMethods(Detail::Node* node, const Value& wrapper);
    NativeFn* viewMethodFn = nullptr;
    NativeFn* behaviorMethodFn = nullptr;
    NativeFn* hostCallbackFn = nullptr;
    NativeFn* consoleFn[3] = {};
    NativeFn* docFns[6] = {};

    // Calls with error conversion; args are pushed by the caller.
    Value CallOn(duk_context* ctx, const Value& fn, const Value& self, const std::vector<Value>& args);
};

// Entered by every native function.
duk_ret_t NativeTrampoline(duk_context* ctx);
duk_ret_t FinalizerTrampoline(duk_context* ctx);

}  // namespace Platform::Html::Script
