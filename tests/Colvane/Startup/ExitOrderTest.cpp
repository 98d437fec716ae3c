// The singletons of the trading back office are released at exit in the
// reverse order of their making by the program's start (the client's packet
// handlers): the order status history, the history viewer, the market-making
// obligations, the order processor, the money processor, the instrument
// provider. Run in a child process that starts the program, ends it as the
// program does and exits; each singleton's release is seen by a probe on one
// of its attributes, whose slot dies with the object.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Accounting/HistoryViewer.h"
#include "ClientBizObjLib/Accounting/MMGuarantyViewer.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Accounting/OrderStatusHistory.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Shell/Logger.h"
#include "Colvane/Startup.h"
#include "Colvane/Startup/ProgramStart.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"

namespace {

using namespace ColvaneTest;

constexpr const char* kNames[] = {"InstrumentProvider", "MoneyProcessor", "OrderProcessor",
                                  "MMGuarantyViewer",   "HistoryViewer",  "OrderStatusHistory"};
constexpr int kCount = 6;

// What was released, in order (plain storage: it outlives every static).
int g_released[kCount];
int g_releasedCount = 0;

struct Probe {
    int index;
    ~Probe()
    {
        if (g_releasedCount < kCount)
            g_released[g_releasedCount++] = index;
    }
};

// Registered before the program starts, so it runs after every release.
void ReportReleases()
{
    std::string text = "released:";
    for (int k = 0; k < g_releasedCount; ++k)
        text += std::string(" ") + kNames[g_released[k]];
    std::fprintf(stderr, "%s.\n", text.c_str());
    std::fflush(stderr);
}

void Watch(Core::BizObj& obj, int index, Core::ConnectionGuard& guard)
{
    for (const Core::Meta::IAttrInfo* info : obj.GetClassInfo().GetAttrInfos()) {
        if (!info)
            continue;
        auto probe = std::make_shared<Probe>(Probe{index});
        Core::Subscribe(
            obj.GetAttr(info->GetID()), [probe](const Core::IAttrChangedInfo&) {}, guard.Get());
        return;
    }
}

[[noreturn]] void StartAndEndTheProgram()
{
    static Core::ConnectionGuard guard;
    std::atexit(&ReportReleases);
    if (!ProgramStart::Started())
        std::_Exit(2);
    {
        Platform::Ui::UiLoop loop;
        Platform::Ui::WindowManager windows{loop};
        Platform::Html::Engine engine{loop};
        engine.SetFormsFolder(Colvane::GetFormsFolder());
        Colvane::ScopedProgramWiring wiring(loop, windows, engine);
        // The main window's start: the client registers its packet handlers.
        auto client = Remote::Client::GetInstance();
        client->Init(loop.Poster());
        Watch(*Exchange::InstrumentProvider::GetInstance(), 0, guard);
        Watch(*Exchange::MoneyProcessor::GetInstance(), 1, guard);
        Watch(*Exchange::OrderProcessor::GetInstance(), 2, guard);
        Watch(*Exchange::MMGuarantyViewer::GetInstance(), 3, guard);
        Watch(*Exchange::HistoryViewer::GetInstance(), 4, guard);
        Watch(*Exchange::OrderStatusHistory::GetInstance(), 5, guard);
        client->Shutdown();
        loop.RunPending();
    }
    Colvane::ShutdownApplication();
    Colvane::ShutdownLogger();
    std::exit(0);
}

TEST(ExitOrder, TheBackOfficeSingletonsAreReleasedInTheReverseOrderOfTheirMaking)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        StartAndEndTheProgram(), [](int) { return true; },
        "released: OrderStatusHistory HistoryViewer MMGuarantyViewer OrderProcessor MoneyProcessor "
        "InstrumentProvider\\.");
}

}  // namespace
