#pragma once
// The business classes of the framework's tests, declared the way domain
// classes are: one model for the class, attribute, lifetime and process
// tests and the mapper tests, with the tables the stored ones live in and a
// database context that creates those tables.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/Persistent/SQLite/DbContext.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/SelectAttr.h"
#include "tests/CoreObjLib/Support/TestSupport.h"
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

// An instrument hierarchy in one table "Instrument", told apart by ClassName.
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

class Futures : public Core::BizObjImpl<Futures, Instrument> {
public:
    Core::DateTimeAttr<Futures, 0> Expiry;

    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Expiry); }
};

// Its underlying is keyed by ticker text, not by identifier.
class OptionContract : public Core::BizObjImpl<OptionContract, Futures> {
public:
    Core::DoubleAttr<OptionContract, 0> Strike;
    Core::One2OneAssocAttr<OptionContract, Instrument, Core::HoldWeak, 1> Underlying;

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Strike);
        COLVANE_ATTR(d, Underlying).SetKeyAttr(&Instrument::Ticker);
    }
};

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

// --- stored by the mapper tests ---

// Every plain value type; final, so its table has no ClassName column.
class Deal : public Core::BizObjImpl<Deal, Core::BizObj> {
public:
    Core::StringAttr<Deal, 0> Name;
    Core::IntAttr<Deal, 1> Count;
    Core::LongAttr<Deal, 2> Shares{-1};
    Core::Int64Attr<Deal, 3> OrderID;
    Core::DoubleAttr<Deal, 4> Price;
    Core::Decimal6Attr<Deal, 5> Money;
    Core::DateTimeAttr<Deal, 6> Moment;
    Core::BoolAttr<Deal, 7> Enabled;
    Core::UuidAttr<Deal, 8> Ref;
    Core::StringAttr<Deal, 9> Scratch;  // not stored
    Core::SelectAttr<Deal, 10> Side;

    static void DeclareAttrs(Decl& d)
    {
        d.Final();
        COLVANE_ATTR(d, Name);
        COLVANE_ATTR(d, Count);
        COLVANE_ATTR(d, Shares);
        COLVANE_ATTR(d, OrderID);
        COLVANE_ATTR(d, Price);
        COLVANE_ATTR(d, Money);
        COLVANE_ATTR(d, Moment);
        COLVANE_ATTR(d, Enabled);
        COLVANE_ATTR(d, Ref);
        COLVANE_ATTR(d, Scratch, Core::Meta::NotStored);
        COLVANE_ATTR(d, Side).AddValue(0, "Buy", true).AddValue(1, "Sell 'short'");
    }
};

class Leg;

// A parent with a stored collection of children.
class Basket : public Core::BizObjImpl<Basket, Core::BizObj> {
public:
    Core::StringAttr<Basket, 0> Name;
    Core::One2ManyAssocAttr<Basket, Leg, 1> Legs;

    static void DeclareAttrs(Decl& d);
};

class Leg : public Core::BizObjImpl<Leg, Core::BizObj> {
public:
    Core::One2OneAssocAttr<Leg, Basket, Core::HoldWeak, 0> Owner;
    Core::One2OneAssocAttr<Leg, Test::Instrument, Core::HoldStrong, 1> Instrument;
    Core::LongAttr<Leg, 2> Qty;

    static void DeclareAttrs(Decl& d)
    {
        d.Final();
        COLVANE_ATTR(d, Owner);
        COLVANE_ATTR(d, Instrument);
        COLVANE_ATTR(d, Qty);
    }
};

inline void Basket::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, Name);
    COLVANE_ATTR(d, Legs).SetBackRefAttr(&Leg::Owner);
}

// A stored class whose business part is not its first base: its attributes
// lie at other distances from the object's start than from its IBizObj part.
class Marker {
public:
    virtual ~Marker() = default;
    std::int64_t mark = 7;
};

class Tagged final : public Marker, public Core::BizObjImpl<Tagged, Core::BizObj> {
public:
    Core::StringAttr<Tagged, 0> Name;
    Core::LongAttr<Tagged, 1> Qty;

    static void DeclareAttrs(Decl& d)
    {
        d.Final();
        COLVANE_ATTR(d, Name);
        COLVANE_ATTR(d, Qty);
    }
};

// A class without a mapper, kept in memory only.
class Note : public Core::BizObjImpl<Note, Core::BizObj> {
public:
    Core::StringAttr<Note, 0> Text;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Text); }
};

// A process of the given name on a class.
Core::IProcessPtr MakeProcess(const std::string& name, bool hidden = false);

// Registers the program's classes, every class above and then the given
// ones (idempotent).
void RegisterTestClasses(std::span<const Core::Meta::ClassRow> more = {});

// Registers and initialises every class above (idempotent).
void InitTestClasses();

// The tables of the classes above.
extern const char* const kSchema;

// A database with the test tables and one mapper for each stored class.
class TestDbContext : public Core::Persistent::DbContext {
public:
    explicit TestDbContext(std::string path, std::string schema = kSchema)
        : DbContext(std::move(path)), schema_(std::move(schema))
    {}
    int CreateSchema() override;
    bool UpgradeFrom(int version) override { return false; }

private:
    std::string schema_;
};

// Opens a database at path with a mapper for Deal, Instrument, Futures,
// OptionContract, Basket, Leg and Tagged. Close it with CloseDatabase.
TestDbContext& OpenDatabase(std::unique_ptr<TestDbContext>& holder, const std::string& path,
                            const std::string& schema = kSchema);
// Shuts the context down and unlinks the classes from its mappers.
void CloseDatabase(std::unique_ptr<TestDbContext>& holder);

using TestSupport::MessageOf;

}  // namespace Test
