// The engine's entry points refuse a call from any thread but the UI thread.
#include "Platform/Html/Document.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/Script/Machine.h"
#include "Platform/Html/View.h"
#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/UiLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace Platform::Html;

TEST(HtmlThreadAffinityDeathTest, EntryPointsFailLoudlyOffTheUiThread)
{
    if (!COLVANE_THREAD_CHECKS)
        GTEST_SKIP() << "thread checks are off in this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        const char* function;  // as the check names it
        std::function<void(Engine&, View&)> call;
    };
    const Case cases[] = {
        {"engine", "Engine::Engine", [](Engine& e, View&) { Engine other(e.Loop()); }},
        {"view", "View::LoadHtml", [](Engine&, View& v) { v.LoadHtml("<html><body></body></html>"); }},
        {"view script", "View::Eval", [](Engine&, View& v) { v.Eval("1"); }},
        {"script machine", "Machine::Eval", [](Engine& e, View&) { e.GetMachine().Eval("1"); }},
        {"document input", "Document::Click", [](Engine&, View& v) { v.GetDocument().Click(v.GetDocument().Body()); }},
        {"events", "Document::Dispatch", [](Engine&, View& v) { v.Root().SendEvent(0x103); }},
    };
    for (const auto& c : cases) {
        EXPECT_DEATH(
            {
                Platform::Ui::UiLoop loop;
                Engine engine(loop);
                View view(engine);
                view.LoadHtml("<html><body><p>x</p></body></html>");
                std::thread worker([&] { c.call(engine, view); });
                worker.join();
            },
            std::string("UI thread check failed: .*") + c.function)
            << c.name;
    }
}
