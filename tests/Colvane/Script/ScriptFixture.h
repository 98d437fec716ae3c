#pragma once
// A trading book of orders shown in a form: the business classes, a counting
// process, and a window (a view with a registered script host) whose
// `view.GetBizObj()` gives the book to the form's script.
#include <memory>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "Colvane/Script/HostRegistry.h"
#include "Colvane/Script/QVBizObj.h"
#include "CoreObjLib/BizObjImpl.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/SelectAttr.h"
#include "tests/CoreObjLib/Support/FrameworkClasses.h"
#include "tests/CoreObjLib/Support/TestSupport.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/Script/Machine.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/UiLoop.h"
#include "tests/Colvane/Support/ScriptFormWindow.h"

namespace ScriptTest {

class Book;

class Order : public Core::BizObjImpl<Order, Core::BizObj> {
public:
    Core::StringAttr<Order, 0> Ticker;
    Core::DoubleAttr<Order, 1> Price;
    Core::IntAttr<Order, 2> Qty;
    Core::LongAttr<Order, 3> Id;
    Core::Int64Attr<Order, 4> Volume;
    Core::DateTimeAttr<Order, 5> Placed;
    Core::BoolAttr<Order, 6> Active;
    Core::UuidAttr<Order, 7> Ref;
    Core::DoubleVectorAttr<Order, 8> Curve;
    Core::SelectAttr<Order, 9> Side;
    Core::One2OneAssocAttr<Order, ScriptTest::Book, Core::HoldWeak, 10> Book;

    int modeChanges = 0;
    void OnModeChanged(Core::BizObjMode) override { ++modeChanges; }

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, Price);
        COLVANE_ATTR(d, Qty);
        COLVANE_ATTR(d, Id);
        COLVANE_ATTR(d, Volume);
        COLVANE_ATTR(d, Placed);
        COLVANE_ATTR(d, Active);
        COLVANE_ATTR(d, Ref);
        COLVANE_ATTR(d, Curve);
        COLVANE_ATTR(d, Side).AddValue(0, "Buy").AddValue(1, "Sell");
        COLVANE_ATTR(d, Book);
    }
};

// An order of another kind, for menus of derived classes.
class StopOrder : public Core::BizObjImpl<StopOrder, Order> {};

class Book : public Core::BizObjImpl<Book, Core::BizObj> {
public:
    Core::StringAttr<Book, 0> Name;
    Core::One2ManyAssocAttr<Book, Order, 1> Orders;

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Name);
        COLVANE_ATTR(d, Orders).SetBackRefAttr(&Order::Book);
    }
};

class Desk : public Core::BizObjImpl<Desk, Core::BizObj> {
public:
    Core::StringAttr<Desk, 0> Caption;
    Core::One2OneAssocAttr<Desk, ScriptTest::Book, Core::HoldStrong, 1> Current;

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Caption);
        COLVANE_ATTR(d, Current);
    }
};

// Every run of a counting process.
struct Run {
    std::string process;
    std::string className;
    std::vector<Core::IBizObjPtr> selection;
    Core::IBizObjPtr target;
    std::int32_t window = 0;
    std::string text;
};
inline std::vector<Run>& Runs()
{
    static std::vector<Run> runs;
    return runs;
}

// A process that only records its runs; its visual action runs it at once.
template <class Self, class Base>
class Counting : public Core::BizObjImpl<Self, Base> {
public:
    bool available = true;
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>&) override
    {
        Runs().push_back({this->Name.Get(), call.className, call.selection, obj, call.ownerWindow, call.text});
        return true;
    }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override { return call.GetTarget(); }
    bool IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>&) override { return available; }
    void CheckInit() override {}
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override { return Core::MakeVisualAction("NoAction"); }
};
class CountPrc : public Counting<CountPrc, Core::IProcess> {};
class CountAddPrc : public Counting<CountAddPrc, Core::AddPrc> {};
class CountEditPrc : public Counting<CountEditPrc, Core::EditPrc> {};
class CountDeletePrc : public Counting<CountDeletePrc, Core::DeletePrc> {};

inline void UseClasses()
{
    TestSupport::UseFrameworkClasses();
    TestSupport::Use<Order>("Order");
    TestSupport::Use<StopOrder>("StopOrder");
    TestSupport::Use<Book>("Book");
    TestSupport::Use<Desk>("Desk");
    TestSupport::Use<CountPrc>("CountPrc", 0);
    TestSupport::Use<CountAddPrc>("CountAddPrc", 0);
    TestSupport::Use<CountEditPrc>("CountEditPrc", 0);
    TestSupport::Use<CountDeletePrc>("CountDeletePrc", 0);
}

// A process of class P named name, registered on class C (once per name).
template <class P, class C>
std::shared_ptr<P> AddProcess(const std::string& name, bool hidden = false, const std::string& screenName = {},
                              const std::string& icon = {})
{
    auto& cls = Core::Meta::ClassInfo<C>::Instance();
    if (auto found = cls.GetProcesses().find(name); found != cls.GetProcesses().end())
        return std::dynamic_pointer_cast<P>(found->second);
    auto process = P::Create();
    process->Name = name;
    process->IsHidden = hidden;
    process->ScreenName = screenName;
    process->Icon = icon;
    process->SetObjectClassInfo(&cls);
    cls.RegisterProcess(process);
    return process;
}

inline std::shared_ptr<Order> MakeOrder(const std::string& ticker, double price = 0, int qty = 0)
{
    auto order = Order::Create();
    order->Ticker.Set(ticker, true);
    order->Price.Set(price, true);
    order->Qty.Set(qty, true);
    return order;
}

// A window showing a form bound to an object. Its host answers view.GetBizObj().
using Window = ColvaneTest::ScriptFormWindow;

class ScriptFixture : public ::testing::Test {
protected:
    ScriptFixture() { UseClasses(); }
    ~ScriptFixture() override { Runs().clear(); }

    // Opens a window on the object with the form's HTML and lets posted work run.
    Window& Open(Core::IBizObjPtr obj, const std::string& html, std::uint64_t id = 7)
    {
        windows.push_back(std::make_unique<Window>(engine, id, std::move(obj)));
        windows.back()->view.LoadHtml(html);
        loop.RunPending();
        return *windows.back();
    }
    Platform::Html::Value Eval(const std::string& code) { return windows.back()->view.Eval(code); }
    // The text of the script error the code raises ("no error" when none).
    std::string ErrorOf(const std::string& code)
    {
        try {
            Eval(code);
        } catch (const Platform::Html::Script::ScriptError& e) {
            return e.what();
        }
        return "no error";
    }
    Platform::Html::Element Select(const std::string& selector)
    {
        return windows.back()->view.GetDocument().Select(selector);
    }

    Platform::Ui::UiLoop loop;
    Platform::Html::Engine engine{loop};
    std::vector<std::unique_ptr<Window>> windows;

public:
    void TearDown() override
    {
        windows.clear();
        loop.RunPending();
    }
};

// The message of the program's exception in a script error, without its location.
inline std::string Stripped(const std::string& text)
{
    if (!text.empty() && text[0] == '(') {
        const auto pos = text.find(") ");
        if (pos != std::string::npos)
            return text.substr(pos + 2);
    }
    return text;
}

}  // namespace ScriptTest
