#include "Colvane/Script/ZODade.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Colvane/Script/ScriptServices.h"
#include "tests/Colvane/Script/ScriptFixture.h"

using namespace ScriptTest;
using Platform::Html::Value;

namespace {

struct FakeSession : Script::ISessionAccess {
    std::vector<std::string> rights;
    bool connected = true;
    std::vector<std::string> sent;
    bool HasRight(const std::string& r) const override
    {
        return std::find(rights.begin(), rights.end(), r) != rights.end();
    }
    bool IsConnected() const override { return connected; }
    void RunConsoleCommand(const std::string& c) override { sent.push_back(c); }
};

struct FakePanes : Script::IPaneHost {
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<Core::IBizObj>> shown;
    void ClosePane(const std::string& c) override { calls.push_back("close " + c); }
    void SelectPane(const std::string& c) override { calls.push_back("select " + c); }
    std::vector<std::string> GetPanesCaptions(const std::string& cls) override
    {
        calls.push_back("captions " + cls);
        return cls == "Book" ? std::vector<std::string>{"Main", "Hedge"} : std::vector<std::string>{};
    }
    void CloseAllPanes(const std::string& cls) override { calls.push_back("close all " + cls); }
    void EnablePaneWindows(bool on) override { calls.push_back(on ? "enable" : "disable"); }
    void ShowPane(const std::string& form, const std::shared_ptr<Core::IBizObj>& obj) override
    {
        calls.push_back("show " + form);
        shown.push_back(obj);
    }
};

class ZODadeTest : public ScriptFixture {
protected:
    ZODadeTest() { Open(nullptr, "<html><body></body></html>"); }
    ~ZODadeTest() override { Script::GetScriptServices() = {}; }
    Script::ScriptServices& Services() { return Script::GetScriptServices(); }
};

TEST_F(ZODadeTest, ConsoleCommandsNeedTheAdminRightAndAConnection)
{
    FakeSession session;
    // No session yet: no right, nothing sent, nothing raised.
    EXPECT_TRUE(Eval("ZODade.DoSrvCommand('status')").IsNull());
    EXPECT_EQ(Eval("ZODade.HasRole('admin')"), Value(false));

    Services().session = &session;
    Eval("ZODade.DoSrvCommand('status')");
    EXPECT_TRUE(session.sent.empty());

    session.rights = {"admin"};
    EXPECT_EQ(Eval("ZODade.HasRole('admin')"), Value(true));
    Eval("ZODade.DoSrvCommand('status')");
    EXPECT_EQ(session.sent, std::vector<std::string>{"status"});

    session.connected = false;
    EXPECT_EQ(Stripped(ErrorOf("ZODade.DoSrvCommand('status')")),
              "Not connected to the server: the command was not sent");
    EXPECT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(ErrorOf("ZODade.DoSrvCommand(5)"), "parameter 0, expecting string");
}

TEST_F(ZODadeTest, PaneFunctionsReachThePaneHost)
{
    EXPECT_EQ(Stripped(ErrorOf("ZODade.ClosePane('Main')")), "Docking panes are not available");
    FakePanes panes;
    Services().panes = &panes;
    Eval("ZODade.ClosePane('Main'); ZODade.SelectPane('Hedge'); ZODade.CloseAllPanes('');"
         "ZODade.EnablePaneWindows(false)");
    EXPECT_EQ(Eval("ZODade.GetPanesCaptions('Book').join('|')"), Value("Main|Hedge"));
    EXPECT_EQ(Eval("ZODade.GetPanesCaptions('Desk').length"), Value(0));
    EXPECT_EQ(panes.calls,
              (std::vector<std::string>{"close Main", "select Hedge", "close all ", "disable", "captions Book",
                                        "captions Desk"}));
    EXPECT_EQ(ErrorOf("ZODade.EnablePaneWindows('yes')"), "parameter 0, expecting boolean");
}

TEST_F(ZODadeTest, OpenMDViewShowsANewViewInAPane)
{
    EXPECT_EQ(ErrorOf("ZODade.OpenMDView('ESZ6', 10.7, 3)"), "parameter 3, expecting boolean");
    EXPECT_EQ(Stripped(ErrorOf("ZODade.OpenMDView('ESZ6', 10.7, 3, true)")), "Market depth views are not available");
    FakePanes panes;
    Services().panes = &panes;
    std::vector<std::tuple<std::string, double, double>> created;
    Services().createMarketDepthView = [&](const std::string& ticker, double price, double shares) {
        if (ticker == "NONE")
            throw Core::QVExcept("test", 1, "Instrument '{}' not found", ticker);
        created.emplace_back(ticker, price, shares);
        return Core::IBizObjPtr(Book::Create());
    };
    Eval("ZODade.OpenMDView('ESZ6', 10.7, 3, false)");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0], std::make_tuple(std::string("ESZ6"), 10.7, 3.0));
    EXPECT_EQ(panes.calls, std::vector<std::string>{"show MarketDepth/MarketDepth.htm"});
    EXPECT_EQ(Stripped(ErrorOf("ZODade.OpenMDView('NONE', 1, 1, true)")), "Instrument 'NONE' not found");
    EXPECT_EQ(panes.calls.size(), 1u);
}

TEST_F(ZODadeTest, ClassesAndSounds)
{
    EXPECT_EQ(Eval("ZODade.HasClass('Order')"), Value(true));
    EXPECT_EQ(Eval("ZODade.HasClass('order')"), Value(false));
    std::vector<std::string> played;
    Services().playSound = [&](const std::string& f) { played.push_back(f); };
    Eval("ZODade.PlaySound('Sounds/fill.wav')");
    EXPECT_EQ(played, std::vector<std::string>{"Sounds/fill.wav"});
    // The real player: a missing file plays nothing and raises nothing.
    Services().playSound = nullptr;
    EXPECT_TRUE(Eval("ZODade.PlaySound('no/such/file.wav')").IsNull());
}

// A file name that looks like an option or holds shell characters reaches
// the player as one absolute path, and no shell ever sees it.
TEST(PlaySoundFileTest, TheNameReachesThePlayerAsOneAbsolutePath)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("colvane-sound-" + std::to_string(::getpid()));
    fs::create_directories(dir / "bin");
    const fs::path out = dir / "args.txt";
    {
        std::ofstream player(dir / "bin" / "paplay");
        player << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" << out.string()
               << ".tmp\"\n/bin/mv \"" << out.string() << ".tmp\" \"" << out.string() << "\"\n";
    }
    fs::permissions(dir / "bin" / "paplay", fs::perms::owner_all);
    const std::string name = "-x; touch pwned $(id) `id`.wav";
    std::ofstream(dir / name) << "RIFF";
    const fs::path before = fs::current_path();
    const char* oldPath = std::getenv("PATH");
    const std::string keptPath = oldPath ? oldPath : "";
    ::setenv("PATH", (dir / "bin").c_str(), 1);
    fs::current_path(dir);
    Script::PlaySoundFile(name);
    fs::current_path(before);
    ::setenv("PATH", keptPath.c_str(), 1);
    for (int i = 0; i < 500 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    const std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(args, "[" + (dir / name).string() + "]\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    fs::remove_all(dir);
}

TEST(CutPriceToStepTest, PricesAreCutTowardZeroOntoTheStep)
{
    struct Case {
        double price, step, want;
    };
    for (const Case& c : {Case{10.7, 0.5, 10.5}, Case{-10.7, 0.5, -10.5}, Case{0.3, 0.1, 0.3}, Case{0, 0.25, 0},
                          Case{4500.37, 0.25, 4500.25}, Case{7, 1, 7}})
        EXPECT_DOUBLE_EQ(Script::CutPriceToStep(c.price, c.step, "X"), c.want) << c.price << " / " << c.step;
    EXPECT_QV_THROW(Script::CutPriceToStep(10.7, 0, "ESZ6"),
                    "Price step of 'ESZ6' is 0: the price can't be placed on it");
    EXPECT_THROW(Script::CutPriceToStep(10.7, std::nan(""), "ESZ6"), Core::QVExcept);
    EXPECT_THROW(Script::CutPriceToStep(10.7, -0.5, "ESZ6"), Core::QVExcept);
}

}  // namespace
