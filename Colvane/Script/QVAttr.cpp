#include "Colvane/Script/QVAttr.h"

#include <algorithm>

#include "Colvane/Script/Members.h"
#include "Colvane/Script/QVBizObj.h"
#include "Colvane/Script/QVDispatch.h"
#include "Colvane/Script/ValueConversion.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/SelectAttr.h"
#include "Platform/Html/Document.h"
#include "Platform/System/ThreadCheck.h"

namespace Script {

namespace {

constexpr const char* kQVAttrSource = "Script/QVAttr";
constexpr const char* kQVAttrClass = "QVAttr";

using Platform::Html::Element;
using Platform::Html::Value;
using Platform::Html::Script::CallArgs;
using Platform::Html::Script::ClassDef;
using Platform::Html::Script::Machine;
using Platform::Html::Script::PropertyDef;

QVAttr& AttrOf(CallArgs& a)
{
    return QVAttr::FromScriptObject(a.GetMachine(), a.This());
}

// A property getter under the raising convention.
template <typename Body>
PropertyDef Getter(const char* name, int line, Body body)
{
    return {
        name, [line, body](CallArgs& a) -> Value { return Raising(kQVAttrSource, line, [&] { return body(a); }); }, {}};
}

const Core::Meta::IClassInfo& TargetClassOf(const Core::IAttr& attr)
{
    if (attr.GetType() == Core::vtOne2OneAssoc)
        return static_cast<const Core::IOne2OneAssocAttr&>(attr).GetAssocInfo().GetTargetClassInfo();
    return static_cast<const Core::IOne2ManyAssocAttr&>(attr).GetAssocInfo().GetTargetClassInfo();
}

}  // namespace

QVAttr::QVAttr(IQVBizObj& owner, std::string path) : owner_(owner), path_(std::move(path))
{}

QVAttr::~QVAttr()
{
    *alive_ = false;
    LogOnly(kQVAttrSource, __LINE__, [&] {
        if (machine_ && self_.IsObject())
            machine_->SetInstanceData(self_, nullptr);
    });
}

Platform::Html::Script::ClassId QVAttr::DefineClass(Machine& machine)
{
    ClassDef def;
    def.name = kQVAttrClass;
    def.methods.emplace_back("GetStringValue", [](CallArgs& a) -> Value {
        return Quiet(kQVAttrSource, __LINE__, Value::Null(), [&]() -> Value {
            QVAttr& self = AttrOf(a);
            std::string format;
            if (a.Count() > 0 && !a[0].IsNullOrUndefined())
                format = a[0].ToString();
            return Value(self.GetText(format));
        });
    });
    def.properties.push_back({"value",
                              [](CallArgs& a) -> Value {
                                  return Raising(kQVAttrSource, __LINE__,
                                                 [&] { return AttrOf(a).ToScript(a.GetMachine()); });
                              },
                              [](CallArgs& a, const Value& v) {
                                  Raising(kQVAttrSource, __LINE__, [&] {
                                      AttrOf(a).AssignFromScript(a.GetMachine(), v);
                                      return Value();
                                  });
                              }});
    def.properties.push_back(Getter("readonly", __LINE__, [](CallArgs& a) -> Value {
        Core::IAttr* attr = AttrOf(a).ResolveAttr();
        return Value(attr ? attr->IsReadOnly() : false);
    }));
    def.properties.push_back(Getter("SelectValues", __LINE__, [](CallArgs& a) -> Value {
        Core::IAttr* attr = AttrOf(a).ResolveAttr();
        Value::Array texts;
        if (!attr)
            return Value(std::move(texts));
        if (attr->GetType() != Core::vtSelectAttr)
            throw Core::QVExcept(kQVAttrSource, __LINE__, "'SelectValues' available only for vtSelectAttr attributes");
        for (const auto& [id, text] : static_cast<Core::ISelectAttr*>(attr)->GetValues())
            texts.emplace_back(text);
        return Value(std::move(texts));
    }));
    def.properties.push_back(Getter("AssocObjects", __LINE__, [](CallArgs& a) -> Value {
        Core::IAttr* attr = AttrOf(a).ResolveAttr();
        if (!attr)
            return Value::Null();
        if (attr->GetType() != Core::vtOne2ManyAssoc)
            throw Core::QVExcept(kQVAttrSource, __LINE__,
                                 "'AssocObjects' available only for vtOne2ManyAssoc attributes");
        auto* list = static_cast<Core::IOne2ManyAssocAttr*>(attr);
        Value::Array objects;
        const std::size_t n = list->GetCount();
        objects.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            objects.push_back(
                IQVBizObj::ToScriptObject(a.GetMachine(), std::make_unique<QVBizObjStrong>(list->GetObjectAt(i))));
        return Value(std::move(objects));
    }));
    def.properties.push_back(Getter("size", __LINE__, [](CallArgs& a) -> Value {
        Core::IAttr* attr = AttrOf(a).ResolveAttr();
        if (!attr)
            return Value(0);
        if (attr->GetType() == Core::vtOne2ManyAssoc)
            return Value(static_cast<int>(static_cast<Core::IOne2ManyAssocAttr*>(attr)->GetCount()));
        if (attr->GetType() == Core::vtDoubleVector) {
            std::vector<double> items;
            attr->GetDoubleVector(items);
            return Value(static_cast<int>(items.size()));
        }
        throw Core::QVExcept(kQVAttrSource, __LINE__,
                             "'size' available only for vtOne2ManyAssoc && vtDoubleVector attributes");
    }));
    def.properties.push_back(Getter("AssocClassName", __LINE__, [](CallArgs& a) -> Value {
        Core::IAttr* attr = AttrOf(a).ResolveAttr();
        if (!attr)
            return Value(std::string());
        if (attr->GetType() != Core::vtOne2OneAssoc && attr->GetType() != Core::vtOne2ManyAssoc)
            throw Core::QVExcept(kQVAttrSource, __LINE__,
                                 "'AssocClassName' available only for vtOne2OneAssoc & vtOne2ManyAssoc attributes");
        return Value(TargetClassOf(*attr).GetName());
    }));
    def.properties.push_back(Getter("Obj", __LINE__, [](CallArgs& a) -> Value {
        QVAttr& self = AttrOf(a);
        return IQVBizObj::ToScriptObject(a.GetMachine(), std::make_unique<QVBizObjWeak>(self.Owner().GetBizObj()));
    }));
    def.constants = {{"ctOne2ManyAssocAdded", 2}, {"ctOne2ManyAssocRemoved", 3}, {"ctOne2ManyAssocCleared", 4}};

    // An attribute object passed to an automation call stands for its value.
    QVDispatch::SetAttrResolver(
        [](Machine& m, const Value& v) -> const Core::IValue* { return QVAttr::FromScriptObject(m, v).ResolveAttr(); });
    return machine.DefineClass(std::move(def));
}

Value QVAttr::GetScriptObject(Machine& machine)
{
    COLVANE_DCHECK_UI_THREAD();
    if (self_.IsUndefined()) {
        self_ = WrapNative(machine, kQVAttrClass, this, kQVAttrSource, __LINE__);
        machine_ = &machine;
    }
    return self_;
}

QVAttr& QVAttr::FromScriptObject(Machine& machine, const Value& object)
{
    auto* self = UnwrapNative<QVAttr>(machine, object, kQVAttrClass);
    if (!self)
        throw LookupFailure(kQVAttrSource, __LINE__, "Attr not set!");
    return *self;
}

Core::IAttr* QVAttr::ResolveAttr()
{
    Core::IBizObjPtr obj = owner_.GetBizObj();
    return obj ? path_.GetValue(obj) : nullptr;
}

Value QVAttr::ToScript(Machine& machine)
{
    Core::IAttr* attr = ResolveAttr();
    return attr ? ToScriptValue(machine, attr) : Value::Null();
}

void QVAttr::AssignFromScript(Machine& machine, const Value& value)
{
    Core::IAttr* attr = ResolveAttr();
    if (!attr)
        throw Core::QVExcept(kQVAttrSource, __LINE__, "Attribute '{}' can't be set: its object is gone",
                             ShortenForLog(path_.ToString()));
    FromScriptValue(machine, value, *attr);
}

std::string QVAttr::GetText(const std::string& format)
{
    std::string text;
    Core::AttrConverter::AttrToString(ResolveAttr(), text, format);
    return text;
}

void QVAttr::Connect()
{
    const Core::ConnectionGuard::Token token = guard_.Reset();
    Core::IBizObjPtr obj = owner_.GetBizObj();
    if (!obj)
        return;
    Core::AttrSlot slot([this](const Core::IAttrChangedInfo& info) { HandleChange(info); });
    path_.GetAttr(obj, slot.Track(token));
}

void QVAttr::Subscribe(Machine& machine, const Element& element, std::string method, bool perTurn)
{
    COLVANE_DCHECK_UI_THREAD();
    if (subscribers_.empty()) {
        GetScriptObject(machine);
        Connect();
    }
    subscribers_.push_back({std::move(method), element, nextSerial_++, perTurn});
    Core::IAttr* attr = ResolveAttr();
    if (attr && attr->GetType() != Core::vtOne2ManyAssoc)
        Notify(subscribers_.back(), nullptr);
}

bool QVAttr::Unsubscribe(const Element& element)
{
    COLVANE_DCHECK_UI_THREAD();
    const auto it = std::find_if(subscribers_.begin(), subscribers_.end(),
                                 [&](const Subscriber& s) { return s.element == element; });
    if (it != subscribers_.end())
        subscribers_.erase(it);
    if (subscribers_.empty())
        guard_.Clear();
    return subscribers_.empty();
}

void QVAttr::HandleChange(const Core::IAttrChangedInfo& info)
{
    COLVANE_DCHECK_UI_THREAD();
    LogOnly(kQVAttrSource, __LINE__, [&] {
        // An element that has left its document is dropped alone; the others
        // keep following the attribute.
        std::erase_if(subscribers_, [](const Subscriber& s) { return s.element.GetDocument() == nullptr; });
        if (subscribers_.empty()) {
            guard_.Clear();
            return;
        }
        if (info.GetKind() == Core::IAttrChangedInfo::ctOne2OneAssocChanged)
            Connect();  // follow the link's new target
        const std::shared_ptr<bool> alive = alive_;
        const std::vector<Subscriber> targets = subscribers_;
        for (const Subscriber& s : targets) {
            if (!*alive)
                return;  // a handler dropped this attribute object
            const auto still = std::find_if(subscribers_.begin(), subscribers_.end(),
                                            [&](const Subscriber& x) { return x.serial == s.serial; });
            if (still == subscribers_.end())
                continue;
            if (still->perTurn && Owe(*still))
                continue;
            Notify(s, &info);
        }
    });
}

bool QVAttr::Owe(Subscriber& s)
{
    if (s.due)
        return true;
    if (!turnPosted_) {
        Platform::Html::Document* doc = s.element.GetDocument();
        if (!doc || !doc->Loop())
            return false;
        turnPosted_ = doc->Post([this, alive = std::weak_ptr<bool>(alive_)] {
            const std::shared_ptr<bool> live = alive.lock();
            if (live && *live)
                PayTurnCalls();
        });
        if (!turnPosted_)
            return false;
    }
    s.due = true;
    return true;
}

void QVAttr::PayTurnCalls()
{
    COLVANE_DCHECK_UI_THREAD();
    turnPosted_ = false;
    LogOnly(kQVAttrSource, __LINE__, [&] {
        std::erase_if(subscribers_, [](const Subscriber& s) { return s.element.GetDocument() == nullptr; });
        if (subscribers_.empty()) {
            guard_.Clear();
            return;
        }
        std::vector<Subscriber> targets;
        for (Subscriber& s : subscribers_) {
            if (s.due)
                targets.push_back(s);
            s.due = false;
        }
        const std::shared_ptr<bool> alive = alive_;
        for (const Subscriber& s : targets) {
            if (!*alive)
                return;
            const bool still = std::any_of(subscribers_.begin(), subscribers_.end(),
                                           [&](const Subscriber& x) { return x.serial == s.serial; });
            if (still)
                Notify(s, nullptr);
        }
    });
}

void QVAttr::Notify(const Subscriber& s, const Core::IAttrChangedInfo* info)
{
    if (!s.element.GetDocument() || !machine_)
        return;
    Element element = s.element;  // the handler may unsubscribe it
    const std::string method = s.method;
    const Value self = GetScriptObject(*machine_);
    std::vector<Value> args;
    switch (info ? info->GetKind() : 0) {
    case Core::IAttrChangedInfo::ctPlain:
    case Core::IAttrChangedInfo::ctOne2OneAssocChanged:
    case Core::IAttrChangedInfo::ctOne2ManyAssocReset: args = {self}; break;
    case Core::IAttrChangedInfo::ctOne2ManyAssocAdded: {
        Core::IBizObjPtr added = static_cast<const Core::AddObjectChangedInfo*>(info)->element.lock();
        if (!added)
            return;
        args = {self, Value(2), IQVBizObj::ToScriptObject(*machine_, std::make_unique<QVBizObjStrong>(added))};
        break;
    }
    case Core::IAttrChangedInfo::ctOne2ManyAssocRemoved:
        args = {self, Value(3), Value(static_cast<const Core::DeleteObjectChangedInfo*>(info)->oid.ToString())};
        break;
    case Core::IAttrChangedInfo::ctOne2ManyAssocCleared: args = {self, Value(4), Value()}; break;
    default: return;
    }
    // The handler's result is not used; its failure is logged and goes no further.
    LogOnly(kQVAttrSource, __LINE__, [&] { element.CallScriptMethod(method, args); });
}

}  // namespace Script
