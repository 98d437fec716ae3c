#pragma once
// Business classes stored by the mapper tests, the tables they live in and a
// database context that creates those tables in a temporary file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/Persistent/SQLite/DbContext.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/SelectAttr.h"
#include "CoreObjLib/Support/TestSupport.h"

namespace MapperTest {

using Core::Meta::ClassKind;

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

// A hierarchy in one table "Security", told apart by ClassName.
class Security : public Core::BizObjImpl<Security, Core::BizObj, ClassKind::Abstract> {
public:
    Core::StringAttr<Security, 0> Ticker;
    Core::DoubleAttr<Security, 1> Step{0.01};

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, Step);
    }
};

class Future : public Core::BizObjImpl<Future, Security> {
public:
    Core::DateTimeAttr<Future, 0> Expiry;

    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Expiry); }
};

// Its underlying is keyed by ticker text, not by identifier.
class OptionContract : public Core::BizObjImpl<OptionContract, Future> {
public:
    Core::DoubleAttr<OptionContract, 0> Strike;
    Core::One2OneAssocAttr<OptionContract, Security, Core::HoldWeak, 1> Underlying;

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Strike);
        COLVANE_ATTR(d, Underlying).SetKeyAttr(&Security::Ticker);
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
    Core::One2OneAssocAttr<Leg, Security, Core::HoldStrong, 1> Instrument;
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

// Initialises the classes above (idempotent).
void InitClasses();

// Opens a database at path with a mapper for Deal, Security, Future,
// OptionContract, Basket, Leg and Tagged. Close it with CloseDatabase.
TestDbContext& OpenDatabase(std::unique_ptr<TestDbContext>& holder, const std::string& path,
                            const std::string& schema = kSchema);
// Shuts the context down and unlinks the classes from its mappers.
void CloseDatabase(std::unique_ptr<TestDbContext>& holder);

using TestSupport::MessageOf;

}  // namespace MapperTest
