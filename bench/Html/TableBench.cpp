// Building a 1,000-row table through the element API and sorting it with a
// comparator, as a grid does; the patch list records every change.
#include "Platform/Html/Document.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <string>

using namespace Platform::Html;

namespace {

constexpr int kRows = 1000;

void BuildRows(Element& table)
{
    for (int i = 0; i < kRows; ++i) {
        Element row = Element::Create("tr");
        table.Append(row);
        row.SetAttribute("class", "row");
        for (int c = 0; c < 4; ++c) {
            Element cell = Element::Create("td");
            row.Append(cell);
            cell.SetText(std::to_string((i * 7919 + c * 104729) % 100000));
        }
    }
}

int CellNumber(const Element& row, std::size_t column)
{
    const std::string text = row.Child(column).Text();
    int v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

void BM_BuildTable(benchmark::State& state)
{
    for (auto _ : state) {
        Document doc;
        doc.LoadHtml(
            "<html><body><table id='t'><tr><th>A</th><th>B</th><th>C</th><th>D</th></tr></table></body></html>");
        Element table = doc.Select("#t");
        BuildRows(table);
        benchmark::DoNotOptimize(doc.Patches().size());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BuildTable)->Unit(benchmark::kMillisecond);

void BM_SortTable(benchmark::State& state)
{
    Document doc;
    doc.LoadHtml("<html><body><table id='t'><tr><th>A</th><th>B</th><th>C</th><th>D</th></tr></table></body></html>");
    Element table = doc.Select("#t");
    BuildRows(table);
    std::size_t column = 0;
    for (auto _ : state) {
        column = (column + 1) % 4;  // a new order each time
        table.SortChildren(1, table.ChildCount(), [column](const Element& a, const Element& b) {
            const int x = CellNumber(a, column), y = CellNumber(b, column);
            return x < y ? -1 : (x > y ? 1 : 0);
        });
        doc.ClearPatches();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SortTable)->Unit(benchmark::kMillisecond);

}  // namespace
