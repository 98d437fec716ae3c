// The volatility editors and the server: "Save" sends one call per row with
// volatilities after checking them all, and the rows take the server's
// defaults as they come back.
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Calculators/Module.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/SessionServices.h"
#include "tests/ClientBizObjLib/Calculators/VolatilityEditorFixture.h"

namespace {

using namespace CalculatorsTest;

TEST_F(VolatilityEditorTest, SaveSendsOneCallPerRowWithVolatilitiesAfterCheckingThemAll)
{
    std::vector<Remote::SessionCall> calls;
    int failAt = -1;
    Remote::ServerPort::Instance().Call = [&](const Remote::SessionCall& call) {
        if (static_cast<int>(calls.size()) == failAt)
            throw std::runtime_error("Not connected to the server");
        calls.push_back(call);
    };
    auto editor = Open("WF", 2);
    for (const auto& row : editor->OptionCall) {
        row->MMVolatility = 0;
        row->PosVolatility = 0;
    }
    calls.clear();  // the rows' quote subscriptions
    std::vector<std::string> messages;
    EXPECT_TRUE(editor->Save(messages));
    EXPECT_EQ(messages, std::vector<std::string>{"Nothing to save"});
    EXPECT_TRUE(calls.empty());

    Row(*editor, 95)->MMVolatility = 31.25;
    Row(*editor, 105)->PosVolatility = 27;
    messages.clear();
    EXPECT_TRUE(editor->Save(messages));
    EXPECT_EQ(messages, std::vector<std::string>{"Sent 2 volatilities to the server"});
    ASSERT_EQ(calls.size(), 2u);
    const auto D = [](double v) { return Remote::Decimal::FromDouble(v, Remote::Decimal::OutOfRange::Throw); };
    EXPECT_EQ(std::get<Remote::Calls::SetDefVolatility>(calls[0]),
              (Remote::Calls::SetDefVolatility{"", "WFC1-95", D(31.25), D(0)}));
    EXPECT_EQ(std::get<Remote::Calls::SetDefVolatility>(calls[1]),
              (Remote::Calls::SetDefVolatility{"", "WFC1-105", D(0), D(27)}));

    // A call that fails says which were saved.
    calls.clear();
    failAt = 1;
    messages.clear();
    EXPECT_FALSE(editor->Save(messages));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Sent 1 of 2 volatilities to the server: WFC1-95; 'WFC1-105' failed: Not connected to the server");
}

// The server refuses a volatility sent with a message: the editors whose
// last save sent the call named show it; a message naming no call sent, or
// none of the server's refusals, shows nowhere; a new save starts over.
TEST_F(VolatilityEditorTest, TheServersRefusalOfACallSentShowsInTheEditor)
{
    Remote::SessionServices session;
    Domain::CalculatorsModule().install(session, Services());
    Remote::PacketHandlerRegistry table;
    for (const auto& registerHandlers : session.RegisterPacketHandlers)
        registerHandlers(table);
    Remote::ServerPort::Instance().Call = [](const Remote::SessionCall&) {};
    const auto tell = [&](const std::string& text) {
        Remote::NewMessageResponse packet;
        Remote::MessageData message;
        message.MsgID = 1;
        message.Text = text;
        message.Source = "Server";
        packet.Messages.push_back(message);
        table.RunPacketHandler(packet);
    };
    auto editor = Open("WF", 2);
    auto ex = Open<VolatilityEditorEx>("WF", 2);
    const auto clear = [](const auto& e) {
        for (const auto& row : e.OptionCall) {
            row->MMVolatility = 0;
            row->PosVolatility = 0;
        }
    };
    clear(*editor);
    clear(*ex);
    Row(*editor, 95)->MMVolatility = 31;
    Row(*editor, 105)->PosVolatility = 27;
    Row(*ex, 100)->MMVolatility = 29;
    std::vector<std::string> messages;
    ASSERT_TRUE(editor->Save(messages));
    ASSERT_TRUE(ex->Save(messages));

    struct Case {
        const char* text;
        const char* editorShows;
        const char* exShows;
    };
    const std::string wrong = "SetDefVolatility of WFC1-105: volatilities must be from 0 to 500, not 0 and 27";
    const Case cases[] = {
        {"Welcome, WFC1-95 is quoted", "", ""},
        {"SetDefVolatility of WFC1-1050: volatilities must be from 0 to 500", "", ""},
        {"SetDefVolatility: 'WFC1-100' is not an option", "", "SetDefVolatility: 'WFC1-100' is not an option"},
        {wrong.c_str(), wrong.c_str(), "SetDefVolatility: 'WFC1-100' is not an option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tell(c.text);
        EXPECT_EQ(editor->ServerRefusal.Get(), c.editorShows);
        EXPECT_EQ(ex->ServerRefusal.Get(), c.exShows);
    }
    // A new save clears the refusal and follows only the calls it sent.
    Row(*editor, 105)->PosVolatility = 0;
    ASSERT_TRUE(editor->Save(messages));
    EXPECT_EQ(editor->ServerRefusal.Get(), "");
    tell(wrong);
    EXPECT_EQ(editor->ServerRefusal.Get(), "");
    // An editor gone is told nothing.
    ex.reset();
    tell("SetDefVolatility: 'WFC1-100' is not an option");
}

TEST_F(VolatilityEditorTest, RowsTakeTheServersDefaultsAsTheyComeBackSoASaveSendsNoStaleOnes)
{
    std::vector<Remote::SessionCall> calls;
    Remote::ServerPort::Instance().Call = [&](const Remote::SessionCall& call) { calls.push_back(call); };
    Instr("WFC1-95")->MMVolatility = 20.0;
    Instr("WFC1-95")->PosVolatility = 21.0;
    // Two editors of the same series: the plain one and the one with coefficients.
    auto first = Open("WF", 1);
    auto second = Open<VolatilityEditorEx>("WF", 1);
    Row(*first, 95)->MMVolatility = 31;
    std::vector<std::string> messages;
    ASSERT_TRUE(first->Save(messages));
    // The server's answer (packet 28) sets the instrument's defaults.
    Instr("WFC1-95")->MMVolatility = 31.0;
    EXPECT_EQ(Row(*second, 95)->MMVolatility.Get(), 31);
    EXPECT_EQ(Row(*second, 95)->PosVolatility.Get(), 21);
    // Typed or taken, a default's distance from smile 1 follows at once.
    EXPECT_NEAR(Row(*first, 95)->DMMVolatility.Get(), 31 - Row(*first, 95)->OrsinIV.Get(), 1e-12);
    EXPECT_EQ(Row(*first, 105)->DMMVolatility.Get(), 0);  // none: no distance
    EXPECT_NEAR(Row(*second, 95)->DMMVolatility.Get(), 31 - Row(*second, 95)->OrsinIV.Get(), 1e-12);
    Row(*second, 105)->PosVolatility = 27;
    EXPECT_NEAR(Row(*second, 105)->DPosVolatility.Get(), 27 - Row(*second, 105)->OrsinIV.Get(), 1e-12);
    // The other editor saves another row: the first one's value stays.
    calls.clear();
    ASSERT_TRUE(second->Save(messages));
    const auto D = [](double v) { return Remote::Decimal::FromDouble(v, Remote::Decimal::OutOfRange::Throw); };
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(std::get<Remote::Calls::SetDefVolatility>(calls[0]),
              (Remote::Calls::SetDefVolatility{"", "WFC1-95", D(31), D(21)}));
    // Rows built again follow the new calls only.
    first->AmountStrike = 0;
    Instr("WFC1-95")->MMVolatility = 40.0;
    EXPECT_EQ(first->OptionCall.GetSize(), 1u);
    EXPECT_EQ(Row(*second, 95)->MMVolatility.Get(), 40);
}

}  // namespace
