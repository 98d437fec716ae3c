// The script side of documents: the Element class that scripts see, the
// per-document global environments (document, $, $$, self, view, console)
// and the script event listeners.
//
// Element objects: tagName, id, text/textContent, value, innerHTML,
// outerHTML, parent/parentElement, children, childCount, index, state,
// checked, disabled; getAttribute, setAttribute, removeAttribute,
// hasAttribute, querySelector/$, querySelectorAll/$$, matches, closest,
// child, insert, append, detach/remove, click, addEventListener,
// removeEventListener, postEvent, sendEvent, getState, setState, hasState,
// update, scrollIntoView, focus, call(name, ...) and the script methods of
// the element's behaviours by name. Listener types: click, dblclick,
// mousedown, mouseup, dragstart, dragenter, dragleave, drop, dragcancel,
// keydown, keyup, keypress, buttonclick, input (a text field typed into),
// change (a choice made, a box ticked), blur (the element lost the focus),
// headerclick, rowclick, rowdblclick, and
// behavior (every behaviour event). The event object carries type, cmd,
// target, source, reason, keyCode, modifiers, data, sinking and handled. A listener
// runs while bubbling (or while sinking when added with capture true) and
// handles the event by returning true.
#include "Platform/Html/Detail/Node.h"
#include "Platform/Html/Document.h"
#include "Platform/Html/Drag.h"
#include "Platform/Html/Script/MachineImpl.h"
#include "Platform/Html/Selector.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/ErrorReport.h"

#include <cstdio>

namespace Platform::Html::Script {

using Detail::Node;

namespace {

constexpr const char* kDomSource = "Html/Script";

std::string KeyOf(const Node* n)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(n));
    return buf;
}

Element This(CallArgs& a)
{
    auto* n = static_cast<Node*>(a.ThisData());
    if (!n)
        throw ScriptError("not an element");
    return Element(n);
}

std::vector<Value> AllArgs(CallArgs& a, std::size_t from = 0)
{
    std::vector<Value> v;
    for (std::size_t i = from; i < a.Count(); ++i)
        v.push_back(a[i]);
    return v;
}

Value ElementOrNull(const Element& e)
{
    return e ? Value(e) : Value::Null();
}

// The first element below e, in document order, whose id is id.
Element FirstWithId(const Element& e, const std::string& id)
{
    for (std::size_t i = 0, n = e.ChildCount(); i < n; ++i) {
        const Element child = e.Child(i);
        if (child.GetAttribute("id") == id)
            return child;
        if (Element found = FirstWithId(child, id))
            return found;
    }
    return {};
}

Value ElementArray(const std::vector<Element>& list)
{
    Value::Array arr;
    arr.reserve(list.size());
    for (auto& e : list)
        arr.emplace_back(e);
    return Value(std::move(arr));
}

template <class F>
auto WithSelector(F&& f)
{
    try {
        return f();
    } catch (const SelectorError& e) {
        throw ScriptError(e.what());
    }
}

View* LiveView(CallArgs& a)
{
    View* v = a.GetView();
    if (!v || !a.GetMachine().GetImpl().docs.count(v))
        throw ScriptError("the document is gone");
    return v;
}

std::vector<std::string> TypesOf(const Event& e)
{
    switch (e.kind) {
    case Event::Kind::Mouse:
        switch (e.cmd) {
        case Mouse::Click: return {"click"};
        case Mouse::DoubleClick: return {"dblclick"};
        case Mouse::Down: return {"mousedown"};
        case Mouse::Up: return {"mouseup"};
        case Mouse::Move: return {"mousemove"};
        case Mouse::Wheel: return {"wheel"};
        case Mouse::DragRequest: return {"dragstart"};
        case Mouse::DragEnter: return {"dragenter"};
        case Mouse::DragLeave: return {"dragleave"};
        case Mouse::Drop: return {"drop"};
        case Mouse::DragCancel: return {"dragcancel"};
        default: return {};
        }
    case Event::Kind::Key:
        switch (e.cmd) {
        case Key::Down: return {"keydown"};
        case Key::Up: return {"keyup"};
        case Key::Char: return {"keypress"};
        default: return {};
        }
    case Event::Kind::Behavior:
        switch (e.cmd) {
        case Behavior::ButtonClick: return {"buttonclick", "behavior"};
        case Behavior::ButtonStateChanged:
        case Behavior::EditValueChanged:
        case Behavior::SelectSelectionChanged: return {"change", "behavior"};
        case Behavior::EditValueChanging: return {"input", "behavior"};
        case Behavior::FocusLost: return {"blur", "behavior"};
        case Behavior::TableHeaderClick: return {"headerclick", "behavior"};
        case Behavior::TableRowClick: return {"rowclick", "behavior"};
        case Behavior::TableRowDoubleClick: return {"rowdblclick", "behavior"};
        default: return {"behavior"};
        }
    }
    return {};
}

// Listener storage and dispatch, written in the script language itself.
constexpr const char* kPrelude = R"JS(
(function (P, mark, report) {
    function def(name, fn) {
        Object.defineProperty(P, name, { value: fn, writable: true, configurable: true });
    }
    def('addEventListener', function (type, fn, capture) {
        if (typeof fn !== 'function') throw new Error('parameter 1, expecting function');
        var l = this.__cvListeners;
        if (!l) {
            l = [];
            Object.defineProperty(this, '__cvListeners', { value: l });
            mark.call(this);
        }
        l.push({ type: String(type), fn: fn, capture: !!capture });
    });
    def('removeEventListener', function (type, fn, capture) {
        var l = this.__cvListeners;
        if (!l) return;
        for (var i = 0; i < l.length; i++) {
            if (l[i].type === String(type) && l[i].fn === fn && l[i].capture === !!capture) {
                l.splice(i, 1);
                return;
            }
        }
    });
    return function (types, evt) {
        var l = this.__cvListeners;
        if (!l) return false;
        var list = l.slice(), handled = false;
        for (var i = 0; i < list.length; i++) {
            var x = list[i];
            if (types.indexOf(x.type) < 0 || x.capture !== evt.sinking) continue;
            evt.type = x.type;
            try {
                if (x.fn.call(this, evt) === true) {
                    handled = true;
                    evt.handled = true;
                    if (evt.sinking) break;
                }
            } catch (e) {
                report(String(e && e.message !== undefined ? e.message : e), String((e && e.fileName) || ''),
                       (e && e.lineNumber) || 0);
            }
        }
        return handled;
    };
})
)JS";

}  // namespace

void Machine::Impl::DefineElementClass()
{
    ClassDef def;
    def.name = "Element";
    auto& m = def.methods;
    m.emplace_back("getAttribute", [](CallArgs& a) -> Value {
        auto v = This(a).GetAttribute(a.String(0));
        return v ? Value(*v) : Value::Null();
    });
    m.emplace_back("setAttribute", [](CallArgs& a) -> Value {
        This(a).SetAttribute(a.String(0), a[1].ToString());
        return {};
    });
    m.emplace_back("removeAttribute", [](CallArgs& a) -> Value {
        This(a).RemoveAttribute(a.String(0));
        return {};
    });
    m.emplace_back("hasAttribute", [](CallArgs& a) -> Value { return Value(This(a).HasAttribute(a.String(0))); });
    auto select = [](CallArgs& a) -> Value {
        return WithSelector([&] { return ElementOrNull(This(a).Select(a.String(0))); });
    };
    auto selectAll = [](CallArgs& a) -> Value {
        return WithSelector([&] { return ElementArray(This(a).SelectAll(a.String(0))); });
    };
    m.emplace_back("querySelector", select);
    m.emplace_back("$", select);
    m.emplace_back("querySelectorAll", selectAll);
    m.emplace_back("$$", selectAll);
    m.emplace_back("matches", [](CallArgs& a) -> Value {
        return WithSelector([&] { return Value(This(a).Matches(a.String(0))); });
    });
    m.emplace_back("closest", [](CallArgs& a) -> Value {
        return WithSelector([&] { return ElementOrNull(This(a).SelectParent(a.String(0))); });
    });
    m.emplace_back("child", [](CallArgs& a) -> Value { return ElementOrNull(This(a).Child(std::size_t(a.Int(0)))); });
    m.emplace_back("insert", [](CallArgs& a) -> Value {
        const int index = a.Has(1) ? a.Int(1) : -1;
        This(a).Insert(a.GetElement(0), index < 0 ? std::size_t(-1) : std::size_t(index));
        a.KeepElementObject(0);
        return {};
    });
    m.emplace_back("append", [](CallArgs& a) -> Value {
        This(a).Append(a.GetElement(0));
        a.KeepElementObject(0);
        return {};
    });
    auto detach = [](CallArgs& a) -> Value {
        This(a).Detach();
        return {};
    };
    m.emplace_back("detach", detach);
    m.emplace_back("remove", detach);
    m.emplace_back("click", [](CallArgs& a) -> Value { return Value(This(a).Click()); });
    m.emplace_back("postEvent", [](CallArgs& a) -> Value {
        This(a).PostEvent(std::uint32_t(a.Int(0)), {}, a.Has(1) ? std::uint64_t(a.Int(1)) : 0);
        return {};
    });
    m.emplace_back("sendEvent", [](CallArgs& a) -> Value {
        return Value(This(a).SendEvent(std::uint32_t(a.Int(0)), {}, a.Has(1) ? std::uint64_t(a.Int(1)) : 0));
    });
    m.emplace_back("getState", [](CallArgs& a) -> Value { return Value(int(This(a).GetState())); });
    m.emplace_back("setState", [](CallArgs& a) -> Value {
        This(a).SetState(std::uint32_t(a.Int(0)), a.Has(1) ? std::uint32_t(a.Int(1)) : 0);
        return {};
    });
    m.emplace_back("hasState", [](CallArgs& a) -> Value { return Value(This(a).HasState(std::uint32_t(a.Int(0)))); });
    m.emplace_back("update", [](CallArgs& a) -> Value {
        This(a).Update();
        return {};
    });
    // scrollIntoView("center") brings the element to the middle of what
    // scrolls it (a scroll request whose state is 1), rather than to its
    // nearest edge.
    m.emplace_back("scrollIntoView", [](CallArgs& a) -> Value {
        Element el = This(a);
        if (!(a.Has(0) && a[0].IsString() && a[0].AsString() == "center")) {
            el.ScrollIntoView();
            return {};
        }
        if (Document* doc = el.GetDocument()) {
            Patch p;
            p.kind = Patch::Kind::ScrollIntoView;
            p.node = el.Id();
            p.state = 1;
            doc->Record(std::move(p));
        }
        return {};
    });
    // focus() gives the element the document's focus (the page follows); the
    // element that had it hears "blur".
    m.emplace_back("focus", [](CallArgs& a) -> Value {
        This(a).SetState(State::Focus);
        return {};
    });
    m.emplace_back("call", [](CallArgs& a) -> Value {
        const std::string name = a.String(0);
        auto r = This(a).CallBehaviorScriptMethod(name, AllArgs(a, 1));
        if (!r)
            throw ScriptError(name + " is not handled");
        return *r;
    });

    auto& p = def.properties;
    p.push_back({"tagName", [](CallArgs& a) -> Value { return Value(This(a).Tag()); }, {}});
    p.push_back({"id", [](CallArgs& a) -> Value { return Value(This(a).Attribute("id")); },
                 [](CallArgs& a, const Value& v) { This(a).SetAttribute("id", v.ToString()); }});
    auto getText = [](CallArgs& a) -> Value { return Value(This(a).Text()); };
    auto setText = [](CallArgs& a, const Value& v) { This(a).SetText(v.ToString()); };
    p.push_back({"text", getText, setText});
    p.push_back({"textContent", getText, setText});
    p.push_back({"value", [](CallArgs& a) -> Value { return This(a).GetValue(); },
                 [](CallArgs& a, const Value& v) { This(a).SetValue(v); }});
    p.push_back({"innerHTML", [](CallArgs& a) -> Value { return Value(This(a).InnerHtml()); },
                 [](CallArgs& a, const Value& v) { This(a).SetInnerHtml(v.ToString()); }});
    p.push_back({"outerHTML", [](CallArgs& a) -> Value { return Value(This(a).OuterHtml()); }, {}});
    auto parent = [](CallArgs& a) -> Value { return ElementOrNull(This(a).Parent()); };
    p.push_back({"parent", parent, {}});
    p.push_back({"parentElement", parent, {}});
    p.push_back({"children", [](CallArgs& a) -> Value { return ElementArray(This(a).Children()); }, {}});
    p.push_back({"childCount", [](CallArgs& a) -> Value { return Value(int(This(a).ChildCount())); }, {}});
    p.push_back({"index", [](CallArgs& a) -> Value { return Value(int(This(a).Index())); }, {}});
    p.push_back({"state", [](CallArgs& a) -> Value { return Value(int(This(a).GetState())); },
                 [](CallArgs& a, const Value& v) {
                     const auto bits = std::uint32_t(v.AsInt());
                     This(a).SetState(bits, ~bits);
                 }});
    p.push_back({"checked", [](CallArgs& a) -> Value { return Value(This(a).HasState(State::Checked)); },
                 [](CallArgs& a, const Value& v) {
                     if (v.AsBool())
                         This(a).SetState(State::Checked);
                     else
                         This(a).SetState(0, State::Checked);
                 }});
    p.push_back({"disabled", [](CallArgs& a) -> Value { return Value(This(a).HasState(State::Disabled)); },
                 [](CallArgs& a, const Value& v) {
                     if (v.AsBool())
                         This(a).SetState(State::Disabled);
                     else
                         This(a).SetState(0, State::Disabled);
                 }});

    classes.push_back({std::move(def), {}, {}});
    elementClass = ClassId(classes.size());
    BuildClass(elementClass);
    InstallClasses(heap);

    behaviorMethodFn = AddFn(elementClass, [](CallArgs& a) -> Value {
        const std::string name = a.Name();
        auto r = This(a).CallBehaviorScriptMethod(name, AllArgs(a));
        if (!r)
            throw ScriptError(name + " is not handled");
        return *r;
    });
    viewMethodFn = AddFn(0, [](CallArgs& a) -> Value { return LiveView(a)->CallViewMethod(a.Name(), AllArgs(a)); });
    hostCallbackFn = AddFn(0, [](CallArgs& a) -> Value { return LiveView(a)->HostCallback(a.Int(0), a[1]); });
    for (int i = 0; i < 3; ++i) {
        consoleFn[i] = AddFn(0, [i](CallArgs& a) -> Value {
            std::string text;
            for (std::size_t k = 0; k < a.Count(); ++k) {
                if (k)
                    text += ' ';
                text += a[k].ToString();
            }
            LiveView(a)->HostCallback(i == 0 ? 1 : 2, Value(text));
            return {};
        });
    }
    docFns[0] = AddFn(0, [](CallArgs& a) -> Value {  // querySelector / $
        return WithSelector([&] { return ElementOrNull(LiveView(a)->GetDocument().Select(a.String(0))); });
    });
    docFns[1] = AddFn(0, [](CallArgs& a) -> Value {  // querySelectorAll / $$
        return WithSelector([&] { return ElementArray(LiveView(a)->GetDocument().SelectAll(a.String(0))); });
    });
    docFns[2] = AddFn(0, [](CallArgs& a) -> Value {  // getElementById
        // The first in document order; the walk ends there, so that a form
        // looking up its buttons does not walk the rows of its big grid.
        const std::string id = a.String(0);
        const Element root = LiveView(a)->GetDocument().Root();
        if (root.GetAttribute("id") == id)
            return Value(root);
        return ElementOrNull(FirstWithId(root, id));
    });
    docFns[3] = AddFn(0, [](CallArgs& a) -> Value { return Value(Element::Create(a.String(0))); });
    docFns[4] = AddFn(0, [](CallArgs& a) -> Value {  // the root, body or head by name
        auto& doc = LiveView(a)->GetDocument();
        const std::string which = a.Name();
        return ElementOrNull(which == "body" ? doc.Body() : which == "head" ? doc.Head() : doc.Root());
    });

    // Listener support.
    NativeFn* mark = AddFn(elementClass, [](CallArgs& a) -> Value {
        if (auto* n = static_cast<Node*>(a.ThisData()))
            n->scriptListeners = true;
        return {};
    });
    NativeFn* report = AddFn(0, [](CallArgs& a) -> Value {
        std::string text = a[0].ToString();
        const std::string file = a[1].ToString();
        if (!file.empty())
            text += " (" + file + ":" + a[2].ToString() + ")";
        Ui::ReportError(kDomSource, text);
        return {};
    });
    Value prelude = self.Eval(kPrelude, "prelude");
    Value dispatch = self.Call(prelude, {classes[elementClass - 1].proto, MakeFunction(mark), MakeFunction(report)});
    behaviorCallers.emplace("\x01dispatch", std::move(dispatch));
}

Value Machine::Impl::WrapperOf(Node* node)
{
    duk_context* ctx = Ctx();
    StackGuard g(ctx);
    if (PushCachedWrapper(ctx, node))
        return PinAt(ctx, -1, false);
    if (node->hasWrapper) {
        node->hasWrapper = false;
        --wrapperCount;
    }
    const std::string key = KeyOf(node);
    const char* k = key.c_str();
    Value w = self.CreateObject(elementClass, node);
    Detail::AddUse(node);  // the wrapper's use, released by its finalizer
    if (!node->handlers.empty())
        InstallBehaviorMethods(node, w);
    if (node->doc) {
        PushPin(ctx, *w.Pin());
        Protected(ctx, 1, 0, [k](duk_context* c) -> duk_ret_t {
            duk_push_heap_stash(c);
            duk_get_prop_string(c, -1, "wrappers");
            duk_dup(c, -3);
            duk_put_prop_string(c, -2, k);
            duk_pop_3(c);
            return 0;
        });
        node->hasWrapper = true;
        ++wrapperCount;
    }
    return w;
}

bool Machine::Impl::PushCachedWrapper(duk_context* ctx, Node* node)
{
    if (!node->hasWrapper)
        return false;
    const std::string key = KeyOf(node);
    const char* k = key.c_str();
    Protected(ctx, 0, 1, [k](duk_context* c) -> duk_ret_t {
        duk_push_heap_stash(c);
        duk_get_prop_string(c, -1, "wrappers");
        duk_get_prop_string(c, -1, k);
        duk_replace(c, -3);
        duk_pop(c);
        return 1;
    });
    if (duk_is_object(ctx, -1))
        return true;
    duk_pop(ctx);
    return false;
}

void Machine::Impl::KeepWrapper(duk_context* ctx, duk_idx_t idx)
{
    // An element outside any document has no cached object: one made for it
    // (by createElement, or kept by a script after the element left its
    // document) would otherwise be replaced by a new one, without its
    // listeners, once the element is in a document.
    if (ClassAt(ctx, idx) != elementClass)
        return;
    auto* node = static_cast<Node*>(DataAt(ctx, idx, elementClass));
    if (!node || !node->doc || node->hasWrapper)
        return;
    const std::string key = KeyOf(node);
    const char* k = key.c_str();
    StackGuard g(ctx);
    duk_dup(ctx, idx);
    Protected(ctx, 1, 0, [k](duk_context* c) -> duk_ret_t {
        duk_push_heap_stash(c);
        duk_get_prop_string(c, -1, "wrappers");
        duk_dup(c, -3);
        duk_put_prop_string(c, -2, k);
        duk_pop_3(c);
        return 0;
    });
    node->hasWrapper = true;
    ++wrapperCount;
    if (!node->handlers.empty())
        InstallBehaviorMethods(node);
}

void Machine::Impl::Evict(Node* top)
{
    if (wrapperCount == 0 || !top)
        return;
    if (top->hasWrapper) {
        const std::string key = KeyOf(top);
        const char* k = key.c_str();
        duk_context* ctx = Ctx();
        Protected(ctx, 0, 0, [k](duk_context* c) -> duk_ret_t {
            duk_push_heap_stash(c);
            duk_get_prop_string(c, -1, "wrappers");
            duk_del_prop_string(c, -1, k);
            duk_pop_2(c);
            return 0;
        });
        top->hasWrapper = false;
        --wrapperCount;
    }
    for (Node* c : top->elems)
        Evict(c);
}

void Machine::Impl::InstallBehaviorMethods(Node* node)
{
    if (!node->hasWrapper)
        return;
    InstallBehaviorMethods(node, WrapperOf(node));
}

void Machine::Impl::InstallBehaviorMethods(Node* node, const Value& wrapper)
{
    duk_context* ctx = Ctx();
    StackGuard g(ctx);
    auto handlers = node->handlers;
    for (auto& h : handlers) {
        if (!(h->Subscription() & Group::ScriptCall))
            continue;
        for (const auto& name : h->ScriptMethodNames()) {
            auto it = behaviorCallers.find(name);
            if (it == behaviorCallers.end()) {
                StackGuard inner(ctx);
                PushFunction(ctx, behaviorMethodFn);
                const char* n = name.c_str();
                Protected(ctx, 0, 0, [n](duk_context* c) -> duk_ret_t {
                    duk_push_string(c, n);
                    duk_put_prop_string(c, -2,
                                        "\xFF"
                                        "cvName");
                    return 0;
                });
                it = behaviorCallers.emplace(name, PinAt(ctx, -1, true, name)).first;
            }
            PushValue(ctx, wrapper);
            PushPin(ctx, *it->second.Pin());
            const char* n = it->first.c_str();
            Protected(ctx, 2, 0, [n](duk_context* c) -> duk_ret_t {
                duk_put_prop_string(c, -2, n);
                duk_pop(c);
                return 0;
            });
        }
    }
}

// ---- document environments --------------------------------------------------

namespace {

// Pushes a native function bound to a view (and a name).
void PushBound(Machine::Impl& impl, duk_context* ctx, NativeFn* fn, View* view, const char* name)
{
    impl.PushFunction(ctx, fn);
    impl.Protected(ctx, 0, 0, [view, name](duk_context* c) -> duk_ret_t {
        duk_push_pointer(c, view);
        duk_put_prop_string(c, -2, kHiddenView);
        if (name) {
            duk_push_string(c, name);
            duk_put_prop_string(c, -2,
                                "\xFF"
                                "cvName");
        }
        return 0;
    });
}

void PutProp(Machine::Impl& impl, duk_context* ctx, duk_idx_t obj, const char* key)
{
    impl.Protected(ctx, 1, 0, [obj, key](duk_context* c) -> duk_ret_t {
        duk_put_prop_string(c, obj, key);
        return 0;
    });
}

duk_idx_t PushObject(Machine::Impl& impl, duk_context* ctx)
{
    impl.Protected(ctx, 0, 1, [](duk_context* c) -> duk_ret_t {
        duk_push_object(c);
        return 1;
    });
    return duk_get_top_index(ctx);
}

void PutGlobal(Machine::Impl& impl, duk_context* ctx, const char* key)
{
    impl.Protected(ctx, 1, 0, [key](duk_context* c) -> duk_ret_t {
        duk_put_global_string(c, key);
        return 0;
    });
}

}  // namespace

void Machine::Impl::CreateDocContext(View& view)
{
    DestroyDocContext(view);
    duk_context* ctx = Ctx();
    StackGuard g(ctx);
    Protected(ctx, 0, 1, [](duk_context* c) -> duk_ret_t {
        duk_push_thread_new_globalenv(c);
        return 1;
    });
    DocContext dc;
    dc.thread = PinAt(ctx, -1, false);
    dc.ctx = duk_get_context(ctx, -1);
    docs[&view] = dc;
    duk_context* d = dc.ctx;
    StackGuard gd(d);
    InstallClasses(d);

    const duk_idx_t document = PushObject(*this, d);
    PushBound(*this, d, docFns[0], &view, nullptr);
    PutProp(*this, d, document, "querySelector");
    PushBound(*this, d, docFns[1], &view, nullptr);
    PutProp(*this, d, document, "querySelectorAll");
    PushBound(*this, d, docFns[2], &view, nullptr);
    PutProp(*this, d, document, "getElementById");
    PushBound(*this, d, docFns[3], &view, nullptr);
    PutProp(*this, d, document, "createElement");
    for (const char* which : {"root", "body", "head"}) {
        PushBound(*this, d, docFns[4], &view, which);
        Protected(d, 1, 0, [document, which](duk_context* c) -> duk_ret_t {
            duk_push_string(c, which);
            duk_insert(c, -2);
            duk_def_prop(c, document, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_CONFIGURABLE);
            return 0;
        });
    }
    PutGlobal(*this, d, "document");
    PushBound(*this, d, docFns[0], &view, nullptr);
    PutGlobal(*this, d, "$");
    PushBound(*this, d, docFns[1], &view, nullptr);
    PutGlobal(*this, d, "$$");
    PushValue(d, Value(view.Root()));
    PutGlobal(*this, d, "self");

    const duk_idx_t console = PushObject(*this, d);
    PushBound(*this, d, consoleFn[0], &view, nullptr);
    PutProp(*this, d, console, "log");
    PushBound(*this, d, consoleFn[1], &view, nullptr);
    PutProp(*this, d, console, "error");
    PushBound(*this, d, consoleFn[2], &view, nullptr);
    PutProp(*this, d, console, "warn");
    PutGlobal(*this, d, "console");

    DefineViewMethods(view);
}

void Machine::Impl::DefineViewMethods(View& view)
{
    auto it = docs.find(&view);
    if (it == docs.end())
        return;
    duk_context* d = it->second.ctx;
    StackGuard g(d);
    const duk_idx_t obj = PushObject(*this, d);
    for (const auto& name : view.ViewMethods()) {
        PushBound(*this, d, viewMethodFn, &view, name.c_str());
        PutProp(*this, d, obj, name.c_str());
    }
    PushBound(*this, d, hostCallbackFn, &view, nullptr);
    PutProp(*this, d, obj, "hostCallback");
    PutGlobal(*this, d, "view");
}

void Machine::Impl::DestroyDocContext(View& view)
{
    const auto it = docs.find(&view);
    if (it == docs.end())
        return;
    if (running > 0)
        retired.push_back(std::move(it->second.thread));
    docs.erase(it);
}

Value Machine::Impl::RunScript(View& view, std::string_view code, std::string_view fileName)
{
    auto it = docs.find(&view);
    if (it == docs.end())
        throw ScriptError("no script environment for this document");
    duk_context* d = it->second.ctx;
    const Running running(*this);
    StackGuard g(d);
    PushValue(d, Value(fileName));
    if (duk_pcompile_lstring_filename(d, 0, code.data(), code.size()) != DUK_EXEC_SUCCESS)
        ThrowTop(d, 1);
    duk_context* saved = current;
    current = d;
    const int rc = duk_pcall(d, 0);
    current = saved;
    if (rc != DUK_EXEC_SUCCESS)
        ThrowTop(d, 1);
    return ToValue(d, -1);
}

std::optional<Value> Machine::Impl::CallGlobal(View& view, std::string_view name, const std::vector<Value>& args)
{
    auto it = docs.find(&view);
    if (it == docs.end())
        return std::nullopt;
    duk_context* d = it->second.ctx;
    const Running running(*this);
    StackGuard g(d);
    const std::string key(name);
    const char* k = key.c_str();
    Protected(d, 0, 1, [k](duk_context* c) -> duk_ret_t {
        duk_push_global_object(c);
        duk_get_prop_string(c, -1, k);
        duk_remove(c, -2);
        return 1;
    });
    if (!duk_is_function(d, -1))
        return std::nullopt;
    Value fn = ToValue(d, -1);
    return CallOn(d, fn, Value(), args);
}

bool Machine::Impl::DispatchListeners(const Element& el, Event& e)
{
    Node* n = el.Raw();
    if (!n || !n->hasWrapper)
        return false;
    const auto types = TypesOf(e);
    if (types.empty())
        return false;
    try {
        Value::Array typeValues;
        for (auto& t : types)
            typeValues.emplace_back(t);
        Value::Map evt{{"type", Value(types.front())},
                       {"cmd", Value(int(e.cmd))},
                       {"target", e.target ? Value(e.target) : Value::Null()},
                       {"source", e.source ? Value(e.source) : Value::Null()},
                       {"reason", Value(double(e.reason))},
                       {"keyCode", Value(int(e.keyCode))},
                       {"modifiers", Value(int(e.modifiers))},
                       {"data", e.data},
                       {"sinking", Value(e.sinking)},
                       {"handled", Value(e.handled)}};
        Value wrapper = WrapperOf(n);
        Value r = CallOn(Ctx(), behaviorCallers.at("\x01dispatch"), wrapper,
                         {Value(std::move(typeValues)), Value(std::move(evt))});
        return r.AsBool();
    } catch (const ScriptError& err) {
        Ui::ReportError(kDomSource, err.Where());
    } catch (...) {
        Ui::ReportCurrentException(kDomSource);
    }
    return false;
}

}  // namespace Platform::Html::Script
