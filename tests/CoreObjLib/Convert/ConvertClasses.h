#pragma once
// Classes for the conversion, selection and restriction tests.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CoreObjLib/BizObjImpl.h"
#include "tests/CoreObjLib/Support/TestSupport.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/SelectAttr.h"

namespace Convert {

// One attribute of every kind.
class Holding : public Core::BizObjImpl<Holding, Core::BizObj> {
public:
    Core::IntAttr<Holding, 0> Int;
    Core::LongAttr<Holding, 1> Long;
    Core::Int64Attr<Holding, 2> Int64;
    Core::DoubleAttr<Holding, 3> Double;
    Core::Decimal6Attr<Holding, 4> Price;
    Core::StringAttr<Holding, 5> Text;
    Core::DateTimeAttr<Holding, 6> Moment;
    Core::BoolAttr<Holding, 7> Flag;
    Core::UuidAttr<Holding, 8> Ref;
    Core::DoubleVectorAttr<Holding, 9> Curve;
    Core::SelectAttr<Holding, 10> Side;
    Core::One2OneAssocAttr<Holding, Holding, Core::HoldWeak, 11> Peer;
    Core::One2ManyAssocAttr<Holding, Holding, 12> Children;

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Int);
        COLVANE_ATTR(d, Long);
        COLVANE_ATTR(d, Int64);
        COLVANE_ATTR(d, Double);
        COLVANE_ATTR(d, Price);
        COLVANE_ATTR(d, Text);
        COLVANE_ATTR(d, Moment);
        COLVANE_ATTR(d, Flag);
        COLVANE_ATTR(d, Ref);
        COLVANE_ATTR(d, Curve);
        COLVANE_ATTR(d, Side).AddValue(0, "Buy").AddValue(1, "Sell");
        COLVANE_ATTR(d, Peer);
        COLVANE_ATTR(d, Children);
    }
};

// Selections of every source: values in code, an enumeration section, an
// owner's hooks.
class Picker : public Core::BizObjImpl<Picker, Core::BizObj> {
public:
    Core::SelectAttr<Picker, 0> Side;  // Buy 0, Sell 1 (default), 2 "Sell" again
    Core::SelectAttr<Picker, 1> Lookup;  // the section "Lookup"
    Core::SelectAttr<Picker, 2> Kind;  // the section "Kind": names that are not numbers
    Core::SelectAttr<Picker, 3> Missing;  // an enumeration without a section
    Core::SelectAttr<Picker, 4> Filter;  // values from the owner
    Core::SelectAttr<Picker, 5> Plain;  // values without a default
    Core::SelectAttr<Picker, 6> Twice;  // one id added twice

    std::vector<std::pair<std::string, std::int64_t>> valueSets;
    std::vector<std::string> exchanges;

    void OnFilterSet(const std::string& text, std::int64_t id) { valueSets.emplace_back(text, id); }
    void FillFilter(Core::SelectValues& values, std::int64_t& id)
    {
        if (!values.empty() || exchanges.empty())
            return;
        for (std::size_t i = 0; i < exchanges.size(); ++i)
            values.emplace(static_cast<std::int64_t>(i) + 10, exchanges[i]);
        id = 10;
    }
    void OnSideSet(const std::string& text, std::int64_t id) { valueSets.emplace_back(text, id); }

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Side)
            .SetValueSetHook(&Picker::OnSideSet)
            .AddValue(0, "Buy")
            .AddValue(1, "Sell", true)
            .AddValue(2, "Sell");
        COLVANE_ATTR(d, Lookup).UseEnumSection();
        COLVANE_ATTR(d, Kind).UseEnumSection();
        COLVANE_ATTR(d, Missing).UseEnumSection();
        COLVANE_ATTR(d, Filter).SetValueSetHook(&Picker::OnFilterSet).SetValuesHook(&Picker::FillFilter);
        COLVANE_ATTR(d, Plain).AddValue(7, "Seven").AddValue(3, "Three");
        COLVANE_ATTR(d, Twice).AddValue(5, "first", true).AddValue(5, "second", false);
    }
};

// Rules on values.
class Order : public Core::BizObjImpl<Order, Core::BizObj> {
public:
    Core::DoubleAttr<Order, 0> Price;
    Core::LongAttr<Order, 1> Volume{1};
    Core::StringAttr<Order, 2> Account{"A1"};

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Price).AddMinMaxRestriction(0.5, 100.25);
        COLVANE_ATTR(d, Volume).AddMinMaxRestriction(1, 1000);
        COLVANE_ATTR(d, Account).AddNotEmptyRestriction();
    }
};

class LimitOrder : public Core::BizObjImpl<LimitOrder, Order> {
public:
    Core::StringAttr<LimitOrder, 0> Comment{"c"};
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Comment).AddNotEmptyRestriction(); }
};

// Registers and initialises the classes above, with Picker's metadata strings.
void InitConvertClasses();

using TestSupport::MessageOf;

}  // namespace Convert
