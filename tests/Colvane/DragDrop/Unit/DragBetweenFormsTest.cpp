// A row of one form dragged onto another form through the display's page
// messages: the source window's drag process writes the payload into the
// window's data object, the target form's drop hands it to its object's drop
// process, and the data object is emptied when the drag ends.
#include <map>

#include <gtest/gtest.h>

#include "Colvane/DragDrop/DataObject.h"
#include "Colvane/DragDrop/DragPrc.h"
#include "Colvane/DragDrop/DragStarter.h"
#include "Colvane/AppClasses.h"
#include "Colvane/Visual/SciterWnd.h"
#include "tests/Colvane/Visual/Unit/VisualFixture.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/CoreObjLib/Support/TestSupport.h"
#include "Platform/Display/Desktop.h"
#include "Platform/Html/Drag.h"

namespace DdfTest {

class Instrument final : public Core::BizObjImpl<Instrument, Core::BizObj> {
public:
    Core::StringAttr<Instrument, 0> Ticker;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Ticker); }
};

class Chart final : public Core::BizObjImpl<Chart, Core::BizObj> {
public:
    Core::StringAttr<Chart, 0> Ticker;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Ticker); }
};

}  // namespace DdfTest

namespace {

using namespace DdfTest;
using namespace VisualTest;

constexpr const char* kQuotesForm = R"(<html><body><table>
<tr id="row" draggable="true"><td>RIZ6</td><td>75.5</td></tr>
</table><script>
$('#row').addEventListener('dragstart', function () { view.BeginDrag(view.GetBizObj(this), 'Ticker'); return true; });
</script></body></html>)";

constexpr const char* kChartForm = R"(<html><body><div id="chart">Drop an instrument here</div>
<script>
var chart = view.GetBizObj(self);
$('#chart').addEventListener('drop', function (e) {
    view.Drop(chart, e.data);
    this.text = 'Chart of ' + chart.GetAttrValue('Ticker');
    return true;
});
</script></body></html>)";

struct Resolver : Visual::IDropResolver {
    std::map<std::string, Core::IBizObjPtr> instruments;
    Core::IBizObjPtr FindInstrument(const std::string& ticker) override
    {
        auto it = instruments.find(ticker);
        if (it == instruments.end())
            QV_THROW("Instrument '{}' not found", ticker);
        return it->second;
    }
    Core::IBizObjPtr FindAccount(const std::string&) override { return nullptr; }
};

class DragBetweenForms : public VisualFixture {
protected:
    static void SetUpTestSuite()
    {
        Colvane::RegisterAllClasses();
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
        TestSupport::Use<Instrument>("DdfInstrument");
        TestSupport::Use<Chart>("DdfChart");
        auto drag = Visual::DragPrc::Create();
        drag->Name = "BeginDrag";
        Core::Meta::ClassInfo<Instrument>::Instance().RegisterProcess(drag);
        auto drop = Visual::DropInstrumentPrc::Create();
        drop->Name = "Drop";
        drop->InstrumentPath = "Ticker";
        Core::Meta::ClassInfo<Chart>::Instance().RegisterProcess(drop);
    }

    DragBetweenForms()
    {
        Visual::InstallDragDrop();
        Visual::SetDropResolver(&resolver);
        riz6->Ticker = "RIZ6";
        resolver.instruments = {{"RIZ6", riz6}};
        WriteForm("Test/Quotes.htm", kQuotesForm);
        WriteForm("Test/Chart.htm", kChartForm);
        quotes = std::make_unique<Visual::SciterWnd>(nullptr, "Test/Quotes.htm", riz6);
        quotes->CreateFrame(0, 0, 0, Ui::Rect::FromSize(0, 0, 400, 300));
        charts = std::make_unique<Visual::SciterWnd>(nullptr, "Test/Chart.htm", chart);
        charts->CreateFrame(0, 0, 0, Ui::Rect::FromSize(420, 0, 400, 300));
        session = desktop.Open([](std::shared_ptr<const std::string>) {});
    }
    ~DragBetweenForms() override
    {
        desktop.CloseAll();
        quotes->DestroyWindow();
        charts->DestroyWindow();
        Drain();
        Visual::SetDropResolver(nullptr);
        Visual::UninstallDragDrop();
    }

    bool Say(const std::string& t, const Visual::SciterWnd& wnd, const std::string& selector)
    {
        const auto id = wnd.GetView()->GetDocument().Select(selector).Id();
        return desktop.Receive(session,
                               R"({"t":")" + t + R"(","w":)" + std::to_string(wnd.GetHwnd()) + R"(,"n":)" +
                                   std::to_string(id) + "}");
    }
    std::string ChartText() const { return charts->GetView()->GetDocument().Select("#chart").Text(); }
    std::string Dragged() const { return Visual::DragText(*quotes->GetDragDropPair().data); }

    Resolver resolver;
    std::shared_ptr<Instrument> riz6 = Instrument::Create();
    std::shared_ptr<Chart> chart = Chart::Create();
    std::unique_ptr<Visual::SciterWnd> quotes, charts;
    Platform::Display::Desktop desktop{windows, engine};
    std::uint64_t session = 0;
};

TEST_F(DragBetweenForms, ARowDroppedOnTheChartChangesTheChartsInstrument)
{
    ASSERT_TRUE(Say("dragstart", *quotes, "#row"));
    ASSERT_TRUE(Html::DragExchange::Current().Active());
    const std::string payload =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<DragData><Item Ticker=\"RIZ6\" Shares=\"0.0\" Price=\"0.0\" Account=\"\"/></DragData>";
    EXPECT_EQ(Dragged(), payload);
    EXPECT_EQ(Html::DragExchange::Current().Text(), payload);

    ASSERT_TRUE(Say("dragover", *charts, "#chart"));
    ASSERT_TRUE(Say("drop", *charts, "#chart"));
    EXPECT_EQ(chart->Ticker.Get(), "RIZ6");
    EXPECT_EQ(ChartText(), "Chart of RIZ6");
    // The drag is over: the data object holds nothing any more.
    EXPECT_FALSE(Html::DragExchange::Current().Active());
    EXPECT_EQ(Dragged(), "");
    const Visual::FormatEtc text = Visual::TextFormat();
    EXPECT_EQ(quotes->GetDragDropPair().data->QueryGetData(&text), Visual::Drop::BadMedium);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DragBetweenForms, ACancelledDragDropsNothingAndEmptiesTheDataObject)
{
    ASSERT_TRUE(Say("dragstart", *quotes, "#row"));
    ASSERT_TRUE(desktop.Receive(session, R"({"t":"dragcancel"})"));
    EXPECT_EQ(Dragged(), "");
    ASSERT_TRUE(Say("drop", *charts, "#chart"));
    EXPECT_EQ(chart->Ticker.Get(), "");
    EXPECT_EQ(ChartText(), "Drop an instrument here");
}

TEST_F(DragBetweenForms, ADropTheTargetCannotResolveChangesNothingAndEndsTheDrag)
{
    riz6->Ticker = "GONE";
    ASSERT_TRUE(Say("dragstart", *quotes, "#row"));
    ASSERT_TRUE(Say("drop", *charts, "#chart"));
    EXPECT_EQ(chart->Ticker.Get(), "");
    EXPECT_FALSE(Html::DragExchange::Current().Active());
    EXPECT_EQ(Dragged(), "");
}

}  // namespace
