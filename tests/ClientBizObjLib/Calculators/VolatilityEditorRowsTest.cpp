// The volatility editors' rows: the calls around the underlying's price with
// their puts and the server's defaults, an option given as the base, the
// market's implied volatilities and both smiles in every row, and the rows
// computed again by the editor's own timer.
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Calculators/Smile.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "tests/ClientBizObjLib/Calculators/VolatilityEditorFixture.h"

namespace {

using namespace CalculatorsTest;

TEST_F(VolatilityEditorTest, TheRowsAreTheCallsAroundThePriceWithTheirPutsAndTheServersDefaults)
{
    Instr("WFC1-95")->MMVolatility = 31.5;
    Instr("WFC1-95")->PosVolatility = 29;
    auto editor = Open("WF", 3);  // WF at 102: nearest strike 100
    EXPECT_EQ(StrikesOf(*editor), (Strikes{85, 90, 95, 100, 105, 110, 115}));
    for (const auto& row : editor->OptionCall) {
        const double k = row->Ticker.Get()->Strike.Get();
        EXPECT_TRUE(row->PutTicker.Get()->IsPut.Get());
        EXPECT_EQ(row->PutTicker.Get()->Strike.Get(), k);
        EXPECT_EQ(row->StrikeNearFutures.Get(), k == 100 || k == 105) << k;
    }
    EXPECT_EQ(Row(*editor, 95)->MMVolatility.Get(), 31.5);
    EXPECT_EQ(Row(*editor, 95)->PosVolatility.Get(), 29);
    EXPECT_EQ(Row(*editor, 90)->MMVolatility.Get(), 0);
    EXPECT_EQ(editor->FuturesLast.Get(), 102);
    EXPECT_EQ(editor->SeriesExpDate.Get(), Instr("WFC1-100")->ExpDate.Get());

    // AmountStrike builds again; 10 shows the whole series; out of range is refused.
    editor->AmountStrike = 10;
    EXPECT_EQ(editor->OptionCall.GetSize(), 21u);
    EXPECT_THROW(editor->AmountStrike = 51, Core::QVExcept);
    EXPECT_THROW(editor->AmountStrike = -1, Core::QVExcept);
    EXPECT_EQ(editor->AmountStrike.Get(), 10);
    // Another series of the same underlying.
    auto underlying = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(Instr("WF"));
    editor->SelectedSeries.Set(std::next(underlying->OptionSeries.begin())->second);
    EXPECT_EQ(Row(*editor, 100)->Ticker.Get()->Ticker.Get(), "WFC2-100");
    EXPECT_EQ(editor->SeriesExpDate.Get(), Instr("WFC2-100")->ExpDate.Get());
}

TEST_F(VolatilityEditorTest, AnOptionAsTheBaseStandsForItsUnderlyingAndSeries)
{
    for (bool beforeWork : {true, false}) {
        SCOPED_TRACE(beforeWork ? "set before work mode" : "set in work mode");
        auto editor = VolatilityEditor::Create();
        editor->AmountStrike = 1;
        if (beforeWork)
            editor->BaseSymbol.Set(Instr("WFP2-100"));
        editor->SetMode(Core::bomWork);
        if (!beforeWork)
            editor->BaseSymbol.Set(Instr("WFP2-100"));
        EXPECT_EQ(editor->BaseSymbol.Get(), Instr("WF"));
        EXPECT_EQ(StrikesOf(*editor), (Strikes{95, 100, 105}));
        EXPECT_EQ(Row(*editor, 100)->Ticker.Get()->Ticker.Get(), "WFC2-100");
    }
    // An instrument without series leaves no rows and no series.
    auto editor = Open("WF", 1);
    editor->BaseSymbol.Set(Instr("WFC1-100"));  // an option: its own underlying again
    EXPECT_EQ(editor->OptionCall.GetSize(), 3u);
    editor->BaseSymbol.Set(Instr("PF"));  // puts only: no call rows
    EXPECT_EQ(editor->OptionCall.GetSize(), 0u);
}

TEST_F(VolatilityEditorTest, RowsShowTheMarketsImpliedVolatilitiesAndBothSmiles)
{
    Quote("WFC1-100", 3.9, 4.3);
    Quote("WFP1-100", 2.1, 2.5);
    Quote("WFC1-105", 1.6, 0);  // an ask missing
    auto editor = Open("WF", 2);
    editor->OrsinLevel = 30;
    editor->OrsinTilt = 4;
    editor->OrsinLevel2 = 28;
    editor->OrsinCurve2 = 3;
    const SmileFrame frame = editor->Frame();
    auto atm = Row(*editor, 100);
    EXPECT_NEAR(atm->CBidIV.Get(), Solve("WFC1-100", 3.9, 102), 1e-9);
    EXPECT_NEAR(atm->CAskIV.Get(), Solve("WFC1-100", 4.3, 102), 1e-9);
    EXPECT_NEAR(atm->PBidIV.Get(), Solve("WFP1-100", 2.1, 102), 1e-9);
    EXPECT_NEAR(atm->PAskIV.Get(), Solve("WFP1-100", 2.5, 102), 1e-9);
    EXPECT_GT(atm->CBidIV.Get(), 5);
    EXPECT_LT(atm->CBidIV.Get(), atm->CAskIV.Get());
    auto above = Row(*editor, 105);
    EXPECT_GT(above->CBidIV.Get(), 0);
    EXPECT_EQ(above->CAskIV.Get(), 0);  // no quote: 0
    EXPECT_EQ(above->DCAskIV.Get(), 0);
    EXPECT_EQ(Row(*editor, 90)->CBidIV.Get(), 0);
    // A price below the option's worth has no solution: 0.
    Quote("WFC1-90", 0.01, 0);
    editor->Refresh = true;
    EXPECT_EQ(Row(*editor, 90)->CBidIV.Get(), 0);

    for (const auto& row : editor->OptionCall) {
        const double k = row->Ticker.Get()->Strike.Get();
        SCOPED_TRACE(k);
        EXPECT_NEAR(row->OrsinIV.Get(), frame.Volatility({30, 4, 0}, k), 1e-12);
        EXPECT_NEAR(row->OrsinIV2.Get(), frame.Volatility({28, 0, 3}, k), 1e-12);
        EXPECT_NEAR(row->DOrsinIV.Get(), row->OrsinIV.Get() - editor->CSIV.Get(), 1e-12);
        EXPECT_NEAR(row->DOrsinIV2.Get(), row->OrsinIV2.Get() - editor->CSIV.Get(), 1e-12);
    }
    // CSIV: the mean of the four at the strike nearest the price.
    const double mid = (atm->CBidIV.Get() + atm->CAskIV.Get() + atm->PBidIV.Get() + atm->PAskIV.Get()) / 4;
    EXPECT_NEAR(editor->CSIV.Get(), mid, 1e-12);
    EXPECT_NEAR(atm->DIV.Get(), mid - atm->OrsinIV.Get(), 1e-12);
    EXPECT_NEAR(atm->DCBidIV.Get(), atm->CBidIV.Get() - atm->OrsinIV.Get(), 1e-12);
    // A typed CSIV stays; 0 computes it again.
    editor->CSIV = 25;
    editor->Refresh = true;
    EXPECT_EQ(editor->CSIV.Get(), 25);
    EXPECT_NEAR(atm->DOrsinIV.Get(), atm->OrsinIV.Get() - 25, 1e-12);
    editor->CSIV = 0;
    EXPECT_NEAR(editor->CSIV.Get(), mid, 1e-12);
}

TEST_F(VolatilityEditorTest, AutorefreshComputesTheRowsAgainEveryRefreshtimeAndItsChartFollows)
{
    auto editor = Open("WF", 1);
    editor->Refreshtime = 2;
    editor->Autorefresh = true;
    PictureWatch chart(*editor);
    // Away from the centre strike: CSIV and the futures price stay as they are.
    Quote("WFC1-95", 8.5, 9);
    EXPECT_EQ(Row(*editor, 95)->CBidIV.Get(), 0);
    Core::GetTimeService().SetTime(Core::Now() + boost::posix_time::seconds(1));
    EXPECT_EQ(Row(*editor, 95)->CBidIV.Get(), 0);
    EXPECT_EQ(chart.count, 0);
    Core::GetTimeService().SetTime(Core::Now() + boost::posix_time::seconds(1));
    EXPECT_GT(Row(*editor, 95)->CBidIV.Get(), 0);
    EXPECT_GT(chart.count, 0);  // the chart draws the new market points
    // Off: the rows stay.
    editor->Autorefresh = false;
    const double bid = Row(*editor, 95)->CBidIV.Get();
    Quote("WFC1-95", 8.7, 9.2);
    Core::GetTimeService().SetTime(Core::Now() + boost::posix_time::seconds(5));
    EXPECT_EQ(Row(*editor, 95)->CBidIV.Get(), bid);
}

}  // namespace
