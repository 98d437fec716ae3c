// The program's side of the display with a form of 1,000 cells: what one
// frame costs when every cell changed (collecting, coalescing and writing the
// batch), and when a burst changed each cell ten times.
#include "Platform/Display/Desktop.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "tests/Platform/Display/Host/TestForms.h"

#include <benchmark/benchmark.h>

using namespace Platform;

namespace {

void FrameOf1000Cells(benchmark::State& state)
{
    const int changesPerCell = int(state.range(0));
    Ui::UiLoop loop;
    Ui::WindowManager windows(loop);
    Html::Engine engine(loop);
    const auto id = windows.Create({.title = "Quotes", .rect = Ui::Rect::FromSize(0, 0, 1920, 1040)});
    Html::View view(engine, id);
    view.LoadHtml(DisplayTest::GridForm(50, 20));
    auto cells = view.GetDocument().SelectAll("td");
    Display::Desktop desktop(windows, engine);
    std::size_t bytes = 0;
    const auto session = desktop.Open([&](std::shared_ptr<const std::string> m) { bytes += m->size(); });
    int tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < changesPerCell; ++k)
            for (std::size_t i = 0; i < cells.size(); ++i)
                cells[i].SetText(std::to_string(4000 + (tick * 31 + int(i) * 7 + k) % 1000) + ".25");
        ++tick;
        bytes = 0;
        state.ResumeTiming();
        desktop.Receive(session, R"({"t":"ready"})");  // collects and sends the batch
    }
    state.counters["bytes/frame"] = double(bytes);
    state.counters["patches/frame"] = double(desktop.GetStats().patches) / double(desktop.GetStats().batches);
    desktop.CloseAll();
}

}  // namespace

BENCHMARK(FrameOf1000Cells)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
