// The forms of the session (login, settings, message centre, console,
// trading schedule) loaded in the HTML engine on their objects: each script
// runs without an error, and what the user types or chooses reaches the
// object's attributes.
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <memory>
#include <string>
#include <vector>

#include "Colvane/Grid/GridBhv.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Remote/MessageCenter.h"
#include "Protocol/Packets/Records.h"
#include "ClientBizObjLib/Schedule/SessionSchedule.h"
#include "Colvane/Remote/SrvConsole.h"
#include "Colvane/Script/HostRegistry.h"
#include "Colvane/Script/QVBizObj.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Docking/UI.h"
#include "CoreObjLib/Meta/ClassInfo.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/ErrorReport.h"
#include "Platform/Ui/UiLoop.h"
#include "tests/Colvane/Support/ShellSupport.h"
#include "tests/Colvane/Support/StubUI.h"
#include "tests/Colvane/Support/ScriptFormWindow.h"

namespace {

namespace Html = Platform::Html;

using FormWindow = ColvaneTest::ScriptFormWindow;

class RemoteFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = Platform::Ui::SetErrorReporter(
            [this](const Platform::Ui::ErrorReport& r) { errors.push_back(r.source + ": " + r.message); });
        Visual::SetUI(&ui);
        engine.SetFormsFolder(COLVANE_FORMS_DIR);
        Grid::GridBhv::Register(engine.Behaviors());
        client = Remote::Client::GetInstance();
        client->ListSource().Url.clear();  // no list request from the user name's setter
    }
    void TearDown() override
    {
        window.reset();
        loop.RunPending();
        Visual::SetUI(nullptr);
        Platform::Ui::SetErrorReporter(previous_);
    }

    Html::Document& Open(const Core::IBizObjPtr& obj, const std::string& form)
    {
        window = std::make_unique<FormWindow>(engine, 9, obj);
        EXPECT_TRUE(window->view.LoadFile(form)) << form;
        loop.RunPending();
        return window->view.GetDocument();
    }
    Html::Element Select(const std::string& selector)
    {
        Html::Element e = window->view.GetDocument().Select(selector);
        EXPECT_TRUE(e) << selector;
        return e;
    }
    std::string Text(const std::string& selector) { return Select(selector).Text(); }

    ShellTest::LocalDb db;
    ShellTest::StubUI ui;
    Platform::Ui::UiLoop loop;
    Html::Engine engine{loop};
    std::unique_ptr<FormWindow> window;
    std::shared_ptr<Remote::Client> client;
    std::vector<std::string> errors;

private:
    Platform::Ui::ErrorReporter previous_;
};

Remote::ServerInfoPtr Server(const std::string& name, int port)
{
    auto info = Remote::ServerInfo::Create();
    info->Name.Set(name);
    info->IP.Set("127.0.0.1");
    info->Port.Set(port);
    return info;
}

TEST_F(RemoteFormsTest, TheLoginFormWritesWhatTheUserEnters)
{
    client->Infos.Clear();
    client->Infos.AddObject(Server("Main", 21000));
    client->Infos.AddObject(Server("Backup", 21001));
    client->SelectedSrv.SetObject(client->Infos.FindByKey("Main"));
    client->PasswordNotSaved.Set(false);
    Html::Document& doc = Open(client, "Remote/Client.htm");
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(Select("#server").GetValue().ToString(), "Main");
    EXPECT_EQ(Select("#server").ChildCount(), 2u);

    // Each field typed into and left: what was typed applies as it is left.
    for (const auto& [field, typed] : {std::pair{"#user", "trader7"}, std::pair{"#cert", "/home/trader/trader7.pem"},
                                       std::pair{"#pass", "pass phrase"}}) {
        doc.SetFocus(Select(field));
        doc.UserInput(Select(field), Html::Value(typed));
    }
    doc.UserInput(Select("#server"), Html::Value("Backup"));
    doc.Click(Select("#save"));
    loop.RunPending();
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(client->Username.Get(), "trader7");
    EXPECT_EQ(client->CertFile.Get(), "/home/trader/trader7.pem");
    EXPECT_EQ(client->CertPassword.Get(), "pass phrase");
    EXPECT_EQ(client->SelectedSrv.Get()->Name.Get(), "Backup");
    EXPECT_TRUE(client->SavePassword.Get());

    // The status line, the note on the pass phrase and the buttons follow the client.
    EXPECT_FALSE(Select("#notsaved").Attribute("class").empty());
    client->PasswordNotSaved.Set(true);
    client->IsErrorStatus.Set(true);
    client->Status.Set("Wrong password.");
    client->CanConnect.Set(false);
    client->CanDisconnect.Set(true);
    loop.RunPending();
    EXPECT_EQ(Select("#notsaved").Attribute("class"), "");
    EXPECT_EQ(Text("#notsaved"), "Not saved, kept for this run.");
    EXPECT_EQ(Text("#status"), "Wrong password.");
    EXPECT_NE(Select("#status").Attribute("class").find("error"), std::string::npos);
    EXPECT_TRUE(Select("#connect").HasState(Html::State::Disabled));
    EXPECT_FALSE(Select("#disconnect").HasState(Html::State::Disabled));
    EXPECT_TRUE(Select("#user").HasState(Html::State::Disabled));
    client->CanConnect.Set(true);
    client->CanDisconnect.Set(false);
    client->IsErrorStatus.Set(false);
    client->Status.Set("Disconnected");
    client->PasswordNotSaved.Set(false);
    loop.RunPending();
    EXPECT_FALSE(Select("#user").HasState(Html::State::Disabled));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(RemoteFormsTest, TheSettingsFormStoresTheTypedValues)
{
    auto settings = Core::Settings::GetInstance();
    settings->SetMode(Core::bomWork);
    settings->UseServerOverride.Set(false);
    Html::Document& doc = Open(settings, "Remote/Settings.htm");
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(Select("#ReadPeriod").GetValue().ToString(), std::to_string(settings->ReadPeriod.Get()));
    EXPECT_TRUE(Select("#ServerIP").HasState(Html::State::Disabled));

    doc.Click(Select("#UseServerOverride"));
    EXPECT_FALSE(Select("#ServerIP").HasState(Html::State::Disabled));
    doc.UserInput(Select("#ServerIP"), Html::Value("10.0.0.7"));
    doc.UserInput(Select("#ServerPort"), Html::Value("21500"));
    doc.UserInput(Select("#ReadPeriod"), Html::Value("250"));
    doc.Click(Select("#ok"));
    loop.RunPending();
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(settings->UseServerOverride.Get());
    EXPECT_EQ(settings->ServerIP.Get(), "10.0.0.7");
    EXPECT_EQ(settings->ServerPort.Get(), 21500);
    EXPECT_EQ(settings->ReadPeriod.Get(), 250);
    settings->UseServerOverride.Set(false);
}

TEST_F(RemoteFormsTest, TheSettingsFormRefusesNumbersThatAreNotWholeAndPositive)
{
    auto settings = Core::Settings::GetInstance();
    settings->SetMode(Core::bomWork);
    settings->UseServerOverride.Set(true);
    settings->ReadPeriod.Set(100);
    settings->ServerPort.Set(21000);
    struct Case {
        const char* field;
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {"#ReadPeriod", "abc", "The poll period is a whole number of milliseconds greater than 0."},
        {"#ReadPeriod", "-5", "The poll period is a whole number of milliseconds greater than 0."},
        {"#ReadPeriod", "1e3", "The poll period is a whole number of milliseconds greater than 0."},
        {"#ReadPeriod", "0", "The poll period is a whole number of milliseconds greater than 0."},
        {"#ReadPeriod", "", "The poll period is a whole number of milliseconds greater than 0."},
        {"#ConnectTimeoutMs", "10s", "The connect time-out is a whole number of milliseconds greater than 0."},
        {"#ServerPort", "70000", "The server port is a whole number from 1 to 65535."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.typed);
        window.reset();
        loop.RunPending();
        Html::Document& doc = Open(settings, "Remote/Settings.htm");
        doc.UserInput(Select(c.field), Html::Value(c.typed));
        doc.Click(Select("#ok"));
        loop.RunPending();
        EXPECT_EQ(Text("#status"), c.message);
        EXPECT_EQ(settings->ReadPeriod.Get(), 100);
        EXPECT_EQ(settings->ServerPort.Get(), 21000);
        EXPECT_EQ(settings->ConnectTimeoutMs.Get(), 10000);
    }
    settings->UseServerOverride.Set(false);
}

TEST_F(RemoteFormsTest, TheMessageCentreListsMessagesAndShowsTheChosenOne)
{
    auto center = Core::Meta::ClassInfo<Remote::MessageCenter>::Instance().GetInstance();
    center->Messages.Clear();
    Remote::MessageData first;
    first.MsgID = 11;
    first.Moment = boost::posix_time::ptime(boost::gregorian::date(2026, 12, 13), boost::posix_time::hours(9));
    first.Text = "Clearing at 14:00";
    first.Source = "Exchange";
    center->AddServerMessage(first);
    Open(center, "Message/MessageCenter.htm");
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(Text("#count"), "1 message");
    EXPECT_NE(Select("#detail").GetValue().ToString().find("Clearing at 14:00"), std::string::npos);

    Remote::MessageData second = first;
    second.MsgID = 12;
    second.Text = "Evening session cancelled";
    center->AddServerMessage(second);
    loop.RunPending();
    EXPECT_EQ(Text("#count"), "2 messages");
    EXPECT_EQ(window->view.GetDocument().SelectAll("#msgs tr.message").size(), 2u);
    EXPECT_NE(Select("#detail").GetValue().ToString().find("Evening session cancelled"), std::string::npos);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(RemoteFormsTest, TheConsoleListsAnswersAndClearsThem)
{
    auto console = Core::Meta::ClassInfo<Remote::SrvConsole>::Instance().GetInstance();
    console->Clear();
    console->AddResponse("uptime 3d");
    Html::Document& doc = Open(console, "Console/Console.htm");
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(doc.SelectAll("#rows tr.answer").size(), 1u);
    console->AddResponse("users 4");
    loop.RunPending();
    EXPECT_EQ(doc.SelectAll("#rows tr.answer").size(), 2u);

    // Not connected: nothing is sent, no row is added, and the command stays.
    doc.UserInput(Select("#command"), Html::Value("show users"));
    doc.SetFocus(Select("#command"));
    doc.KeyDown(13);
    loop.RunPending();
    EXPECT_EQ(console->CurrentCommand.Get(), "show users");
    EXPECT_EQ(Text("#status"), "Last command: show users");
    EXPECT_EQ(console->Responces.GetCount(), 2u);

    doc.Click(Select("#clear"));
    loop.RunPending();
    EXPECT_EQ(console->Responces.GetCount(), 0u);
    EXPECT_EQ(doc.SelectAll("#rows tr.answer").size(), 0u);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(RemoteFormsTest, TheScheduleShowsAndFollowsTheServersTimes)
{
    auto schedule = Core::Meta::ClassInfo<Remote::SessionSchedule>::Instance().GetInstance();
    const boost::gregorian::date day(2026, 12, 14);
    schedule->Begin.Set(boost::posix_time::ptime(day, boost::posix_time::hours(10)));
    schedule->State.Set("Trading");
    schedule->EveOn.Set(false);
    Open(schedule, "Schedule/SessionSchedule.htm");
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(Text("#Begin"), "14.12.2026 10:00:00");
    EXPECT_EQ(Text("#State"), "Trading");
    EXPECT_EQ(Text("#EveOn"), "Not held");
    EXPECT_EQ(Select("#evening").Attribute("class"), "off");

    schedule->EveOn.Set(true);
    schedule->EveEnd.Set(boost::posix_time::ptime(day, boost::posix_time::hours(23) + boost::posix_time::minutes(50)));
    loop.RunPending();
    EXPECT_EQ(Text("#EveOn"), "Held");
    EXPECT_EQ(Text("#EveEnd"), "14.12.2026 23:50:00");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
