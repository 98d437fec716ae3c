// A grid of 1,000 live orders with 10 columns, as the order and position
// panes show them, receiving attribute changes from the model:
//   GridCellChange      the UI thread's cost of one change (model setter,
//                       change signal, cell text) without a display;
//   GridFrameAt10kPerSec one display frame at 10,000 changes a second: 167
//                       changes, then the frame's batch collected and sent.
// Counters: cpu/change (seconds), ui_load_pct (share of each 60 Hz frame the
// UI thread is busy), batches/frame (at most one) and patches/frame.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "Colvane/Grid/GridBhv.h"
#include "Platform/Display/Desktop.h"
#include "Platform/Ui/Window.h"
#include "tests/Colvane/Script/ScriptFixture.h"

using namespace Platform;
using namespace ScriptTest;

namespace {

constexpr int kRows = 1000;
constexpr int kChangesPerSecond = 10000;
constexpr int kFramesPerSecond = 60;
constexpr int kChangesPerFrame = kChangesPerSecond / kFramesPerSecond;

const char* kForm = R"(<html><body>
<table id="orders" behavior="GridBhv" attrPath="Orders" fixedrows="1">
<tr><th attrPath="Ticker"/><th attrPath="Side"/><th attrPath="Price" Format="%.2f"/><th attrPath="Qty"/>
<th attrPath="Id"/><th attrPath="Volume"/><th attrPath="Placed" Format="%H:%M:%S"/><th attrPath="Active"/>
<th attrPath="Book.Name"/><th attrPath="OID"/></tr>
</table></body></html>)";

struct Desk {
    Ui::UiLoop loop;
    Ui::WindowManager windows{loop};
    Html::Engine engine{loop};
    std::shared_ptr<Book> book = Book::Create();
    std::vector<std::shared_ptr<Order>> orders;
    std::unique_ptr<Window> window;

    Desk()
    {
        UseClasses();
        Grid::GridBhv::Register(engine.Behaviors());
        book->Name.Set("Main", true);
        for (int i = 0; i < kRows; ++i) {
            auto o = MakeOrder(fmt::format("T{}", i), 4000 + i * 0.25, 1 + i % 50);
            o->Id.Set(i, true);
            o->Volume.Set(1000LL * i, true);
            o->Placed.Set(boost::posix_time::ptime(boost::gregorian::date(2026, 12, 13), boost::posix_time::hours(9)),
                          true);
            book->Orders.AddObject(o, true);
            orders.push_back(std::move(o));
        }
        const auto id = windows.Create({.title = "Orders", .rect = Ui::Rect::FromSize(0, 0, 1920, 1040)});
        window = std::make_unique<Window>(engine, id, book);
        window->view.LoadHtml(kForm);
        loop.RunPending();
        if (window->view.GetDocument().Select("#orders").ChildCount() != kRows + 1)
            throw std::runtime_error("the grid did not load its rows");
    }
    ~Desk()
    {
        window.reset();
        loop.RunPending();
    }
    // The n-th change: a new price of one order, spread over the book.
    void Change(std::int64_t n)
    {
        Order& o = *orders[static_cast<std::size_t>((n * 7919) % kRows)];
        o.Price.Set(4000 + static_cast<double>(n % 4000) * 0.25);
    }
};

void GridCellChange(benchmark::State& state)
{
    Desk desk;
    // No display: nothing collects the document's changes.
    desk.window->view.GetDocument().SetRecording(false);
    std::int64_t n = 0;
    for (auto _ : state)
        desk.Change(n++);
    state.counters["cpu/change"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void GridFrameAt10kPerSec(benchmark::State& state)
{
    Desk desk;
    Display::Desktop desktop(desk.windows, desk.engine);
    const auto session = desktop.Open([](std::shared_ptr<const std::string>) {});
    desktop.Receive(session, R"({"t":"ready"})");  // the first, whole documents
    const auto start = desktop.GetStats();
    std::int64_t n = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int k = 0; k < kChangesPerFrame; ++k)
            desk.Change(n++);
        desktop.Receive(session, R"({"t":"ready"})");  // the page is ready for the next frame
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
    const auto stats = desktop.GetStats();
    const double frames = static_cast<double>(state.iterations());
    state.counters["cpu/change"] = benchmark::Counter(
        kChangesPerFrame, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The share of each 60 Hz frame the UI thread is busy, in per cent.
    state.counters["ui_load_pct"] = 100.0 * spent.count() / (frames / kFramesPerSecond);
    state.counters["batches/frame"] = static_cast<double>(stats.batches - start.batches) / frames;
    state.counters["patches/frame"] = static_cast<double>(stats.patches - start.patches) / frames;
    desktop.CloseAll();
}

}  // namespace

BENCHMARK(GridCellChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(GridFrameAt10kPerSec)->Unit(benchmark::kMicrosecond);
