#pragma once
// A desk of portfolios of legs: the objects on which the tests run processes.
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/ProcessCall.h"
#include "tests/CoreObjLib/Support/FrameworkClasses.h"

namespace ProcessTest {

class Portfolio;
class Desk;

class Leg : public Core::BizObjImpl<Leg, Core::BizObj> {
public:
    Core::StringAttr<Leg, 0> Ticker;
    Core::DoubleAttr<Leg, 1> Shares;
    Core::One2OneAssocAttr<Leg, ProcessTest::Portfolio, Core::HoldWeak, 2> Portfolio;

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Ticker).AddNotEmptyRestriction();
        COLVANE_ATTR(d, Shares);
        COLVANE_ATTR(d, Portfolio);
    }
};

// A leg of another kind: processes for legs of exactly Leg refuse it.
class SpreadLeg : public Core::BizObjImpl<SpreadLeg, Leg> {};

class Portfolio : public Core::BizObjImpl<Portfolio, Core::BizObj> {
public:
    Core::StringAttr<Portfolio, 0> Name;
    Core::One2OneAssocAttr<Portfolio, ProcessTest::Desk, Core::HoldWeak, 1> Desk;
    Core::One2ManyAssocAttr<Portfolio, Leg, 2> Legs;

    int refreshes = 0;
    bool canRefresh = true;
    bool Refresh(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages)
    {
        ++refreshes;
        messages.push_back("refreshed " + Name.Get());
        return true;
    }
    bool CanRefresh() { return canRefresh; }

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Name);
        COLVANE_ATTR(d, Desk);
        COLVANE_ATTR(d, Legs).SetBackRefAttr(&Leg::Portfolio);
    }
};

class Desk : public Core::BizObjImpl<Desk, Core::BizObj> {
public:
    Core::StringAttr<Desk, 0> Caption;
    Core::One2ManyAssocAttr<Desk, ProcessTest::Portfolio, 1> Portfolios;
    Core::One2OneAssocAttr<Desk, ProcessTest::Portfolio, Core::HoldStrong, 2> Current;

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Caption);
        COLVANE_ATTR(d, Portfolios).SetBackRefAttr(&Portfolio::Desk);
        COLVANE_ATTR(d, Current);
    }
};

inline void UseProcessClasses()
{
    TestSupport::UseFrameworkClasses();
    TestSupport::Use<Leg>("Leg");
    TestSupport::Use<SpreadLeg>("SpreadLeg");
    TestSupport::Use<Portfolio>("Portfolio");
    TestSupport::Use<Desk>("Desk");
}

// A process of class P named name, on class C, not registered there (tests
// share the class descriptions).
template <class P, class C>
std::shared_ptr<P> MakeProcess(const std::string& name)
{
    auto process = P::Create();
    process->Name = name;
    process->SetObjectClassInfo(&Core::Meta::ClassInfo<C>::Instance());
    return process;
}

inline std::shared_ptr<Leg> MakeLeg(const std::string& ticker, double shares = 1.0)
{
    auto leg = Leg::Create();
    leg->Ticker.Set(ticker, true);
    leg->Shares.Set(shares, true);
    return leg;
}

}  // namespace ProcessTest
