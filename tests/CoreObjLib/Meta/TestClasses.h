#pragma once
// Business classes for the framework's tests, declared the way domain classes are.
#include <atomic>
#include <span>
#include <string>
#include <vector>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/Support/TestSupport.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Signals/Connection.h"

namespace Test {

using Core::Meta::ClassKind;

// Every plain kind, a few with initial values, and members beyond the attributes.
class Sample : public Core::BizObjImpl<Sample, Core::BizObj> {
public:
    Core::StringAttr<Sample, 0> Name;
    Core::IntAttr<Sample, 1> Count;
    Core::LongAttr<Sample, 2> Shares{-1};
    Core::Int64Attr<Sample, 3> OrderID;
    Core::DoubleAttr<Sample, 4> Price;
    Core::Decimal6Attr<Sample, 5> Money;
    Core::DateTimeAttr<Sample, 6> Moment;
    Core::BoolAttr<Sample, 7> Enabled{true};
    Core::DoubleVectorAttr<Sample, 8> Curve;
    Core::UuidAttr<Sample, 9> Ref;
    Core::StringAttr<Sample, 10> Title{"strategy"};
    Core::DoubleAttr<Sample, 11> Coeff{1.0};

    sigslot::scoped_connection quoteConnection;
    Core::ConnectionGuard guard;
    int refreshCount = 0;

    int modeChanges = 0;
    Core::BizObjMode lastMode = Core::bomCreated;
    std::vector<std::string> userFailures;

    void OnModeChanged(Core::BizObjMode mode) override
    {
        ++modeChanges;
        lastMode = mode;
    }
    void CheckUserRestrictions(std::vector<std::string>& messages) override
    {
        messages.insert(messages.end(), userFailures.begin(), userFailures.end());
    }

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Name);
        COLVANE_ATTR(d, Count).AddMinMaxRestriction(1, 50000);
        COLVANE_ATTR(d, Shares);
        COLVANE_ATTR(d, OrderID);
        COLVANE_ATTR(d, Price);
        COLVANE_ATTR(d, Money);
        COLVANE_ATTR(d, Moment);
        COLVANE_ATTR(d, Enabled);
        COLVANE_ATTR(d, Curve, Core::Meta::NotStored);
        COLVANE_ATTR(d, Ref);
        COLVANE_ATTR(d, Title).AddNotEmptyRestriction();
        COLVANE_ATTR(d, Coeff);
    }
};

class SampleChild : public Core::BizObjImpl<SampleChild, Sample> {
public:
    Core::StringAttr<SampleChild, 0> Comment;
    Core::IntAttr<SampleChild, 1> Level;

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Comment).AddNotEmptyRestriction();
        COLVANE_ATTR(d, Level);
    }
};

// Declares nothing of its own.
class SampleGrandChild : public Core::BizObjImpl<SampleGrandChild, SampleChild> {};

// The owner's hooks.
class Hooked : public Core::BizObjImpl<Hooked, Core::BizObj> {
public:
    Core::DoubleAttr<Hooked, 0> Value;
    Core::StringAttr<Hooked, 1> Label;

    bool hookStores = true;
    bool hookAnswer = true;
    int setterCalls = 0;
    int getterCalls = 0;

    bool OnValue(double& stored, const double& value)
    {
        ++setterCalls;
        if (hookStores)
            stored = value;
        return hookAnswer;
    }
    void OnLabelRead(std::string& stored)
    {
        ++getterCalls;
        if (stored.empty())
            stored = "default";
    }

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Value).SetSetterHook(&Hooked::OnValue);
        COLVANE_ATTR(d, Label).SetGetterHook(&Hooked::OnLabelRead);
    }
};

class Settings : public Core::BizObjImpl<Settings, Core::BizObj, ClassKind::Singleton> {
public:
    static inline std::atomic<int> constructed{0};
    Settings() { ++constructed; }

    Core::LongAttr<Settings, 0> PingBackIntervalMs{5000};

    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, PingBackIntervalMs); }
};
inline constexpr const char* kSettingsOid = "5162f539ae079810ee65c7b8";

class Instrument : public Core::BizObjImpl<Instrument, Core::BizObj, ClassKind::Abstract> {
public:
    Core::StringAttr<Instrument, 0> Ticker;
    Core::DoubleAttr<Instrument, 1> PriceStepPrice{1.0};
    Core::IntAttr<Instrument, 2> LotVolume{1};

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, PriceStepPrice);
        COLVANE_ATTR(d, LotVolume);
    }
};

class Futures : public Core::BizObjImpl<Futures, Instrument> {};

class Message : public Core::BizObjImpl<Message, Core::BizObj> {
public:
    Core::LongAttr<Message, 0> MsgID;
    Core::StringAttr<Message, 1> Text;

    static void DeclareAttrs(Decl& d)
    {
        d.Final();
        COLVANE_ATTR(d, MsgID);
        COLVANE_ATTR(d, Text);
    }
};

// --- associations and the reach of releases ---

class Holder;

class Item : public Core::BizObjImpl<Item, Core::BizObj> {
public:
    static inline int live = 0;
    Item() { ++live; }
    ~Item() override { --live; }

    Core::One2OneAssocAttr<Item, Holder, Core::HoldWeak, 0> Owner;  // back to the holder: weak
    Core::StringAttr<Item, 1> Text;

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Owner);
        COLVANE_ATTR(d, Text);
    }
};

class Holder : public Core::BizObjImpl<Holder, Core::BizObj> {
public:
    static inline int live = 0;
    Holder() { ++live; }
    ~Holder() override { --live; }

    Core::One2OneAssocAttr<Holder, Item, Core::HoldStrong, 0> Main;
    Core::One2OneAssocAttr<Holder, Item, Core::HoldWeak, 1> Peek;
    Core::One2ManyAssocAttr<Holder, Item, 2> Items;

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Main);
        COLVANE_ATTR(d, Peek, Core::Meta::NotStored);
        COLVANE_ATTR(d, Items);
    }
};

// An instrument tree: the parent holds its derived instruments, the link back
// to the parent is weak.
class Node : public Core::BizObjImpl<Node, Core::BizObj> {
public:
    static inline int live = 0;
    Node() { ++live; }
    ~Node() override { --live; }

    Core::One2ManyAssocAttr<Node, Node, 0> Derived;
    Core::One2OneAssocAttr<Node, Node, Core::HoldWeak, 1> ParentInstrument;

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Derived);
        COLVANE_ATTR(d, ParentInstrument);
    }
};

// --- processes ---

class TestAction : public Core::BizObjImpl<TestAction, Core::VisualAction> {
public:
    bool canRun = true;
    int runs = 0;
    Core::IBizObjPtr lastTarget;
    void Run(Core::ProcessCall& call) override
    {
        ++runs;
        lastTarget = call.GetTarget();
    }
    bool IsReady() override { return canRun; }
};

class TestPrc : public Core::BizObjImpl<TestPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return true; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override { return call.GetTarget(); }
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override { return TestAction::Create(); }
};

// A process of the given name on a class.
Core::IProcessPtr MakeProcess(const std::string& name, bool hidden = false);

// Registers the program's classes, every class above and then the given
// ones (idempotent).
void RegisterTestClasses(std::span<const Core::Meta::ClassRow> more = {});

// Registers and initialises every class above (idempotent).
void InitTestClasses();

using TestSupport::MessageOf;

}  // namespace Test
