// What an import's XML takes in memory at most: a document at the node bound
// read into its tree, and a file of the greatest size made of empty elements,
// which the checks refuse before any tree is built. Each case runs in a child
// process of its own; the figure is the child's peak resident size above that
// of a child that does nothing. A smoke run reads a small document and refuses
// one just past the node bound: the same paths, without the bounds' sizes.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <tuple>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "Colvane/ImportExport/ImportExportPrc.h"
#include "Colvane/Shell/XmlText.h"
#include "bench/Common/Interleaved.h"

namespace {

// The checks and the reading an import makes of its text; true when read.
bool ReadAsAnImportDoes(const std::string& text)
{
    if (!Colvane::IsUtf8(text) || !Colvane::XmlDepthWithin(text) || Colvane::XmlHasNulReference(text))
        return false;
    std::istringstream in(text);
    boost::property_tree::ptree tree;
    boost::property_tree::read_xml(in, tree, 0);
    return !tree.empty();
}

// The child's peak resident size in KiB, and whether it read the text.
std::pair<long, bool> PeakInChild(const std::string* text)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        bool read = false;
        try {
            read = text && ReadAsAnImportDoes(*text);
        } catch (...) {}
        ::_exit(read ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return {usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

std::string EmptyElements(std::size_t count)
{
    std::string text = "<Vanterill>";
    text.reserve(count * 4 + 32);
    for (std::size_t i = 0; i < count; ++i)
        text += "<e/>";
    return text + "</Vanterill>";
}

void Report(benchmark::State& state, const std::string& text, bool expectRead)
{
    long peak = 0;
    long idle = 0;
    bool read = false;
    for (auto _ : state) {
        idle = PeakInChild(nullptr).first;
        std::tie(peak, read) = PeakInChild(&text);
    }
    if (read != expectRead)
        state.SkipWithError(expectRead ? "the document was refused" : "the document was read");
    state.counters["file_MiB"] = static_cast<double>(text.size()) / (1 << 20);
    state.counters["peak_above_idle_MiB"] = static_cast<double>(peak - idle) / 1024;
}

// The most elements a document may hold: read whole.
void BM_DocumentAtTheNodeBound(benchmark::State& state)
{
    static const std::string text = EmptyElements(Bench::Smoke() ? 1000 : Colvane::kMaxXmlNodes - 1);
    Report(state, text, true);
}
BENCHMARK(BM_DocumentAtTheNodeBound)->Iterations(1)->Unit(benchmark::kMillisecond);

// A file of the greatest size an import reads (64 MiB), all empty elements
// (about 16.7 million): refused by the checks.
void BM_LargestFileOfEmptyElements(benchmark::State& state)
{
    static const std::string text =
        EmptyElements(Bench::Smoke() ? Colvane::kMaxXmlNodes + 1
                                     : static_cast<std::size_t>(Visual::ImportExportMgr::kMaxFileBytes) / 4 - 8);
    Report(state, text, false);
}
BENCHMARK(BM_LargestFileOfEmptyElements)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
