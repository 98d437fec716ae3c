// The back-office singletons of a real run are released at exit in the
// reverse of the order the session made them: the histories (which hold
// orders) first, the order processor after every view of its orders, the
// instrument catalogue after everything that holds its instruments, and the
// session client last. The program runs in a child process, started and
// closed as a trader starts and closes it; a probe on each singleton says
// when its object is destroyed. The probe lives only in the slot it gives
// the object's identifier attribute, so it ends with the object and at no
// other time.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Accounting/HistoryViewer.h"
#include "ClientBizObjLib/Accounting/MMGuarantyViewer.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Accounting/OrderStatusHistory.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "Colvane/AppClasses.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Startup.h"
#include "tests/Colvane/Support/ChildProcess.h"
#include "Colvane/Visual/UiContext.h"
#include "CoreObjLib/AttrSignal.h"
#include "Platform/Ui/UiLoop.h"
#include "Protocol/Session/SessionServices.h"

namespace {

// Says its name on stderr when the object whose attribute holds it is
// destroyed (the attribute's change signal drops its slots then).
struct Probe {
    explicit Probe(const char* name) : name(name) {}
    ~Probe() { std::fprintf(stderr, "released %s\n", name); }
    const char* name;
};

void AttachProbe(Core::IBizObj& obj, const char* name)
{
    // The object's identifier: every business object has it.
    Core::IAttr& oid = obj.GetAttr(std::uint8_t{0});
    auto probe = std::make_shared<Probe>(name);
    oid.Subscribe(Core::AttrSlot([probe](const Core::IAttrChangedInfo&) {}));
}

[[noreturn]] void RunAndClose(const std::string& dataFolder)
{
    // After every module's handlers, when the session client starts: each
    // singleton gets its probe, and the program is closed as a terminal
    // closes it once its loop runs.
    Colvane::RegisterAllClasses();
    Remote::SessionServices::Instance().RegisterPacketHandlers.push_back([](Remote::PacketHandlerRegistry&) {
        AttachProbe(*Remote::Client::GetInstance(), "Client");
        AttachProbe(*Exchange::InstrumentProvider::GetInstance(), "InstrumentProvider");
        AttachProbe(*Exchange::MoneyProcessor::GetInstance(), "MoneyProcessor");
        AttachProbe(*Exchange::OrderProcessor::GetInstance(), "OrderProcessor");
        AttachProbe(*Exchange::MMGuarantyViewer::GetInstance(), "MMGuarantyViewer");
        AttachProbe(*Exchange::HistoryViewer::GetInstance(), "HistoryViewer");
        AttachProbe(*Exchange::OrderStatusHistory::GetInstance(), "OrderStatusHistory");
        Visual::GetUiContext().loop->Post([] { std::raise(SIGTERM); });
    });
    const char* argv[] = {"colvane", "--datapath", dataFolder.c_str(), "--no-browser"};
    const int code = Colvane::RunApplication(4, argv);
    // This process's own folder: exit leaves the test's locals alone.
    std::error_code ignored;
    std::filesystem::remove_all(dataFolder, ignored);
    std::exit(code);
}

TEST(ExitOrder, TheSessionsSingletonsAreReleasedInTheReverseOfTheirCreation)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ColvaneTest::TempDir data;
    // Ended by exit, the only end that releases the statics; the code is
    // not the point here (a checked build may add its own).
    EXPECT_EXIT(
        RunAndClose(data.Str()), [](int status) { return WIFEXITED(status); },
        "released OrderStatusHistory\n"
        "released HistoryViewer\n"
        "released MMGuarantyViewer\n"
        "released OrderProcessor\n"
        "released MoneyProcessor\n"
        "released InstrumentProvider\n"
        "released Client\n");
}

}  // namespace
