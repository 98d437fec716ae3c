// The volatility editor in the program against SimServer on loopback: the
// rows of a futures' series with the market's implied volatilities, the
// trader's default volatilities saved to the server, and the server's
// packet 28 bringing them back to the instruments every view prices with;
// and an editor restored from a layout before login, which fills its rows
// once the server's instrument list has come.
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Calculators/VolatilityEditor.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "CoreObjLib/TimeService.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Startup.h"
#include "tests/Colvane/Startup/LoopbackSession.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/ProcessCall.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "SimServer/Market/Universe.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace {

using namespace ColvaneTest;
using namespace std::chrono_literals;
using Calculators::VolatilityEditor;

constexpr int kSetDefVolatility = 4;  // the method's number on the wire

class VolatilityEditorLoopback : public LoopbackSession {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartSession(
            SimServer::Market::MarketOptions{.Seed = 35, .Tick = 100ms},
            SimServer::Book::BookOptions{.Seed = 35, .DemoOwners = {"trader"}, .MarginAnswerDelay = 200ms}));
        auto mp = Exchange::MoneyProcessor::GetInstance();
        ASSERT_TRUE(RunUntil([&] { return client->Connected.Get() && mp->Accounts.GetSize() > 0; }));
        ASSERT_TRUE(RunUntil([&] { return FindCallAndPut(); }));
    }

    void TearDown() override
    {
        editor.reset();
        LoopbackSession::TearDown();
    }

    std::shared_ptr<VolatilityEditor> editor;
};

TEST_F(VolatilityEditorLoopback, SavedVolatilitiesReachTheServerAndComeBackToTheInstruments)
{
    auto info = Core::Meta::BizObjFactory::Instance().FindClassInfo("VolatilityEditor", true);
    editor = std::dynamic_pointer_cast<VolatilityEditor>(info->CreateObject(Core::Uuid{}));
    ASSERT_TRUE(editor);
    editor->BaseSymbol.Set(call->ParentInstrument.Get());
    editor->SetMode(Core::bomWork);
    editor->SelectedSeries.Set(call->Series.Get());
    ASSERT_GE(editor->OptionCall.GetSize(), 5u);
    // The quotes come once their feeds run: a refresh solves them.
    ASSERT_TRUE(RunUntil([&] {
        editor->Refresh = true;
        std::size_t solved = 0;
        for (const auto& row : editor->OptionCall)
            solved += row->CBidIV.Get() > 0 || row->CAskIV.Get() > 0;
        return solved >= 3 && editor->CSIV.Get() > 0;
    }));

    std::vector<std::string> messages;
    for (const auto& row : editor->OptionCall) {
        row->MMVolatility = 0;
        row->PosVolatility = 0;
    }
    server->ClearCalls();
    EXPECT_TRUE(editor->Save(messages));
    EXPECT_EQ(messages, std::vector<std::string>{"Nothing to save"});

    auto first = editor->OptionCall.At(1), second = editor->OptionCall.At(3);
    first->MMVolatility = 33.5;
    first->PosVolatility = 31;
    second->MMVolatility = 28.25;
    messages.clear();
    EXPECT_TRUE(editor->Save(messages));
    EXPECT_EQ(messages, std::vector<std::string>{"Sent 2 volatilities to the server"});
    ASSERT_TRUE(RunUntil([&] { return server->CallsOf(kSetDefVolatility).size() >= 2; }));
    const auto sent = server->CallsOf(kSetDefVolatility);
    ASSERT_EQ(sent.size(), 2u);
    const auto D = [](double v) { return Remote::Decimal::FromDouble(v, Remote::Decimal::OutOfRange::Throw); };
    EXPECT_EQ(*sent[0].As<Remote::Calls::SetDefVolatility>(),
              (Remote::Calls::SetDefVolatility{"", first->Ticker.Get()->Ticker.Get(), D(33.5), D(31)}));
    EXPECT_EQ(*sent[1].As<Remote::Calls::SetDefVolatility>(),
              (Remote::Calls::SetDefVolatility{"", second->Ticker.Get()->Ticker.Get(), D(28.25), D(0)}));

    // Packet 28 brings them back to the instruments.
    auto a = first->Ticker.Get(), b = second->Ticker.Get();
    ASSERT_TRUE(RunUntil([&] { return a->MMVolatility.Get() == 33.5 && b->MMVolatility.Get() == 28.25; }));
    EXPECT_EQ(a->PosVolatility.Get(), 31);
    EXPECT_EQ(b->PosVolatility.Get(), 0);
    // The server keeps them for the user's next login.
    EXPECT_EQ(server->GetBook()->DefVolatilities("trader").at(a->Ticker.Get()), std::make_pair(33.5, 31.0));
}

// No session yet: the editor of a layout waits for its underlying.
class VolatilityEditorRestoredLoopback : public LoopbackSession {
protected:
    void TearDown() override
    {
        editor.reset();
        LoopbackSession::TearDown();
    }

    // The index's first futures with options, as the server will list it.
    static std::string FuturesWithOptions()
    {
        const auto universe = SimServer::Market::BuildUniverse({}, boost::posix_time::microsec_clock::universal_time());
        for (const auto& i : universe.Instruments) {
            if (i.Type != Exchange::InstrumentType::Option || i.Parent < 0)
                continue;
            const auto& futures = universe.Instruments[static_cast<std::size_t>(i.Parent)];
            if (futures.Type == Exchange::InstrumentType::Futures && futures.Parent >= 0 &&
                universe.Instruments[static_cast<std::size_t>(futures.Parent)].Ticker == "SXI")
                return futures.Ticker;
        }
        return {};
    }

    std::shared_ptr<VolatilityEditor> editor;
};

TEST_F(VolatilityEditorRestoredLoopback, AnEditorRestoredBeforeTheInstrumentListFillsItsRowsOnceTheListComes)
{
    ASSERT_TRUE(ProgramStart::Started());
    const std::string ticker = FuturesWithOptions();
    ASSERT_FALSE(ticker.empty());
    // ctest runs each test in a process of its own; after another session's
    // tests in the same process the list is there already.
    if (Exchange::FindInstrument(ticker))
        GTEST_SKIP() << "the instruments are known before the session: run this test on its own";
    std::istringstream in("<Object BaseSymbol=\"" + ticker + "\" AmountStrike=\"5\" OrsinLevel=\"27\"/>");
    boost::property_tree::ptree layout;
    boost::property_tree::read_xml(in, layout);
    editor = VolatilityEditor::Create();
    Core::Persistent::SimpleXMLMapper::LoadObject(layout.get_child("Object"), editor);
    editor->SetMode(Core::bomWork);
    EXPECT_EQ(editor->OptionCall.GetSize(), 0u);
    EXPECT_FALSE(editor->BaseSymbol.IsEmpty());  // the ticker is kept

    ASSERT_TRUE(StartSession(SimServer::Market::MarketOptions{.Seed = 35, .Tick = 100ms},
                             SimServer::Book::BookOptions{.Seed = 35, .DemoOwners = {"trader"}}));
    ASSERT_TRUE(RunUntil([&] { return editor->OptionCall.GetSize() == 11; }));
    auto futures = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(Exchange::FindInstrument(ticker));
    ASSERT_TRUE(futures);
    EXPECT_EQ(editor->BaseSymbol.Get(), futures);
    EXPECT_EQ(editor->SelectedSeries.Get(), Exchange::DefaultSeries(*futures, Core::Now()));
    for (const auto& row : editor->OptionCall) {
        auto call = std::dynamic_pointer_cast<Exchange::Option>(row->Ticker.Get());
        ASSERT_TRUE(call);
        EXPECT_EQ(call->Series.Get(), editor->SelectedSeries.Get());
        EXPECT_FALSE(call->IsPut.Get());
        EXPECT_EQ(row->MMVolatility.Get(), call->MMVolatility.Get());  // the server's defaults
        EXPECT_NEAR(row->OrsinIV.Get(), 27, 1e-9);  // the restored smile, flat
    }
}

}  // namespace
