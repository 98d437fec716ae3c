// The login form typed into as a trader would, against SimServer on loopback:
// the fields reach the client, Connect logs in and the status line says so.
#include "Colvane/Script/HostRegistry.h"
#include "Colvane/Script/QVBizObj.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/View.h"
#include "SessionFixture.h"

namespace RemoteTest {
namespace {

namespace Html = Platform::Html;

class LoginWindow : public Script::IScriptHost, public Html::EventHandler {
public:
    LoginWindow(Html::Engine& engine, Core::IBizObjPtr obj) : view(engine, 5), obj_(std::move(obj))
    {
        view.SetEventHandler(this);
        view.SetViewMethods({"GetBizObj"});
        Script::HostRegistry::Instance().RegisterHost(*this);
    }
    ~LoginWindow() override
    {
        view.Unload();
        Script::HostRegistry::Instance().UnregisterHost(*this);
    }
    std::uint64_t GetWindowHandle() const override { return view.Window(); }
    Html::Script::Machine& GetScriptMachine() const override { return view.GetEngine().GetMachine(); }
    Core::IBizObjPtr GetBizObj() const override { return obj_; }
    std::uint32_t Subscription() const override { return Html::Group::ScriptCall; }
    bool OnScriptCall(const Html::Element&, const std::string& name, const std::vector<Html::Value>&,
                      Html::Value& result) override
    {
        if (name != "GetBizObj")
            return false;
        result = Script::IQVBizObj::ToScriptObject(GetScriptMachine(), std::make_unique<Script::QVBizObjStrong>(obj_));
        return true;
    }

    Html::View view;

private:
    Core::IBizObjPtr obj_;
};

TEST_F(SessionTest, TheLoginFormConnectsWithWhatIsTyped)
{
    LoginAs("bob", *bobPem_, "");
    Html::Engine engine(loop);
    engine.SetFormsFolder(COLVANE_FORMS_DIR);
    {
        LoginWindow window(engine, client);
        ASSERT_TRUE(window.view.LoadFile("Remote/Client.htm"));
        loop.RunPending();
        Html::Document& doc = window.view.GetDocument();
        doc.UserInput(doc.Select("#user"), Html::Value("alice"));
        doc.UserInput(doc.Select("#cert"), Html::Value(*alicePem_));
        doc.UserInput(doc.Select("#pass"), Html::Value("secret"));
        doc.Click(doc.Select("#connect"));
        ASSERT_TRUE(WaitFor([&] { return client->Connected.Get(); }));
        EXPECT_EQ(client->Username.Get(), "alice");
        loop.RunFor(50ms);
        EXPECT_EQ(doc.Select("#status").Text(), client->Status.Get());
        EXPECT_TRUE(doc.Select("#connect").HasState(Html::State::Disabled));
        EXPECT_FALSE(doc.Select("#disconnect").HasState(Html::State::Disabled));

        doc.Click(doc.Select("#disconnect"));
        EXPECT_TRUE(WaitForThreadEnd());
        loop.RunFor(50ms);
        EXPECT_FALSE(doc.Select("#connect").HasState(Html::State::Disabled));
    }
    loop.RunPending();
}

}  // namespace
}  // namespace RemoteTest
