// The index behind the catalogue's searches over many instruments coming
// and going: the tickers added since the last lookup are sorted in, removed
// ones are passed over, and the index is made again once most of it is gone.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/Instrument.h"
#include "ClientBizObjLib/Instruments/InstrumentIndex.h"
#include "tests/ClientBizObjLib/Instruments/Records.h"

namespace {

using namespace InstrumentsTest;
using Exchange::Instrument;
using Exchange::InstrumentIndex;

std::vector<std::string> ByTicker(InstrumentIndex& index, std::string_view prefix)
{
    std::vector<std::string> tickers;
    index.ForTickerPrefix(prefix, [&](const std::shared_ptr<Instrument>& i) {
        tickers.push_back(i->Ticker.Get());
        return true;
    });
    return tickers;
}

std::vector<std::string> ByName(InstrumentIndex& index, std::string_view pattern)
{
    std::vector<std::string> tickers;
    index.ForNameCandidates(pattern, [&](const std::shared_ptr<Instrument>& i) {
        tickers.push_back(i->Ticker.Get());
        return true;
    });
    return tickers;
}

TEST(InstrumentIndex, FollowsInstrumentsAddedRenamedAndRemoved)
{
    RegisterClasses();
    InstrumentIndex index;
    std::vector<std::shared_ptr<Instrument>> made;
    const auto add = [&](const std::string& ticker, const std::string& name) {
        InstrumentDataEx record = Underlying(InstrumentType::Equity, ticker);
        record.FullName = name;
        made.push_back(Instrument::CreateFromData(record, "FORTS"));
        index.Add(made.back());
    };
    for (int i = 9; i >= 0; --i)
        add("ix" + std::to_string(i), i % 2 ? "Odd lot" : "Even lot");
    EXPECT_EQ(ByTicker(index, "IX"),
              (std::vector<std::string>{"ix0", "ix1", "ix2", "ix3", "ix4", "ix5", "ix6", "ix7", "ix8", "ix9"}));
    add("ix10", "Odd lot");  // sorted in at the next lookup
    EXPECT_EQ(ByTicker(index, "IX1"), (std::vector<std::string>{"ix1", "ix10"}));
    EXPECT_EQ(ByName(index, "ODD"), (std::vector<std::string>{"ix9", "ix7", "ix5", "ix3", "ix1", "ix10"}));
    EXPECT_EQ(ByName(index, "*V*").size(), 5u);  // one fixed character: its holders
    EXPECT_EQ(ByName(index, "*?").size(), 11u);  // none: every instrument
    EXPECT_TRUE(ByName(index, "ODD*QQ").empty());
    EXPECT_TRUE(ByTicker(index, "IXX").empty());

    // A name changed: found by the new one only.
    made[0]->FullName.Set("Renamed");
    index.Refresh(made[0]);
    EXPECT_EQ(ByName(index, "RENAMED"), std::vector<std::string>{"ix9"});
    EXPECT_EQ(ByName(index, "ODD").size(), 5u);
    EXPECT_EQ(ByTicker(index, "IX9"), std::vector<std::string>{"ix9"});

    // Most removed: the index is made again of the others.
    for (int i = 0; i < 8; ++i)
        index.Remove(made[static_cast<std::size_t>(i)]);
    EXPECT_EQ(index.Size(), 3u);
    EXPECT_EQ(ByTicker(index, "IX"), (std::vector<std::string>{"ix0", "ix1", "ix10"}));
    EXPECT_EQ(ByName(index, "ODD"), (std::vector<std::string>{"ix1", "ix10"}));
    EXPECT_TRUE(ByName(index, "RENAMED").empty());
    index.Add(made[0]);
    EXPECT_EQ(ByName(index, "RENAMED"), std::vector<std::string>{"ix9"});
    index.Clear();
    EXPECT_TRUE(ByTicker(index, "").empty());
}

}  // namespace
