// The login form typed into as a trader would, against SimServer on loopback:
// the fields reach the client, Connect logs in and the status line says so.
#include "Platform/Html/Engine.h"
#include "Platform/Html/View.h"
#include "SessionFixture.h"
#include "tests/Colvane/Support/ScriptFormWindow.h"

namespace RemoteTest {
namespace {

namespace Html = Platform::Html;

using LoginWindow = ColvaneTest::ScriptFormWindow;

TEST_F(SessionTest, TheLoginFormConnectsWithWhatIsTyped)
{
    LoginAs("bob", *bobPem_, "");
    Html::Engine engine(loop);
    engine.SetFormsFolder(COLVANE_FORMS_DIR);
    {
        LoginWindow window(engine, 5, client);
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
