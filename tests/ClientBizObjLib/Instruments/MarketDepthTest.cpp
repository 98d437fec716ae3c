// The order book against a plain model of what it must hold: the levels by
// id, and on each side the kMaxLevelsASide nearest the touch.
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/MarketDepth.h"

namespace {

using Exchange::MarketDepth;
using Exchange::MarketDepthRecord;
using Remote::Decimal;

using Told = std::tuple<std::int64_t, MarketDepthRecord>;

// The book as ordered containers: each side ordered by price, then id.
class Model {
public:
    static constexpr std::size_t kMax = MarketDepth::kMaxLevelsASide;

    void Apply(std::int64_t id, const MarketDepthRecord& record, std::vector<Told>& told)
    {
        auto held = levels.find(id);
        if (held != levels.end())
            SideOf(held->second).erase({held->second.Price, id});
        if (record.Volume <= Decimal{}) {
            if (held != levels.end())
                Leave(held, told);
            return;
        }
        auto& side = SideOf(record);
        if (side.size() >= kMax) {
            const auto farthest = record.IsBuy ? *side.begin() : *side.rbegin();
            if (record.IsBuy ? record.Price <= farthest.first : record.Price >= farthest.first) {
                if (held != levels.end())
                    Leave(held, told);
                return;
            }
            side.erase(farthest);
            Leave(levels.find(farthest.second), told);
        }
        side.emplace(record.Price, id);
        levels[id] = record;
        told.emplace_back(id, record);
    }

    std::map<std::int64_t, MarketDepthRecord> levels;

private:
    using Side = std::set<std::pair<Decimal, std::int64_t>>;
    Side& SideOf(const MarketDepthRecord& r) { return r.IsBuy ? bids_ : offers_; }
    void Leave(std::map<std::int64_t, MarketDepthRecord>::iterator level, std::vector<Told>& told)
    {
        told.emplace_back(level->first, MarketDepthRecord{level->second.Price, Decimal{}, level->second.IsBuy});
        levels.erase(level);
    }
    Side bids_;
    Side offers_;
};

std::map<std::int64_t, MarketDepthRecord> Held(const MarketDepth& book)
{
    std::map<std::int64_t, MarketDepthRecord> held;
    for (const auto& [id, level] : book.GetRecords())
        held.emplace(id, level);
    return held;
}

// Ids reused and moved between sides and prices, volumes of 0 and below,
// both sides filled past their bound (prices repeat, so the farthest is
// often decided by id), clearings now and then: every change is told as the
// model tells it, and the book holds what the model holds, each level found
// by its id.
TEST(MarketDepthTest, HoldsAndTellsWhatTheModelDoesUnderARandomFeed)
{
    MarketDepth book;
    Model model;
    std::vector<Told> told, expected;
    sigslot::scoped_connection events =
        book.Changed.connect([&](const MarketDepth&, const std::int64_t& id, const MarketDepthRecord& level) {
            told.emplace_back(id, level);
        });
    std::mt19937 random(11);
    for (int step = 0; step < 40000; ++step) {
        if (random() % 2000 == 0) {
            book.Clear();
            model = Model();
            ASSERT_EQ(told, (std::vector<Told>{{0, MarketDepthRecord{}}})) << "step " << step;
            ASSERT_TRUE(book.GetRecords().empty());
            told.clear();
            continue;
        }
        const auto id = static_cast<std::int64_t>(random() % 3000) - 100;
        const unsigned kind = random() % 25;
        const double volume = kind == 0 ? 0.0 : kind == 1 ? -2.0 : static_cast<double>(1 + random() % 40);
        const MarketDepthRecord record{Decimal::OnGrid(static_cast<double>(random() % 1500) * 0.5),
                                       Decimal::OnGrid(volume), random() % 2 == 0};
        book.Apply(id, record);
        expected.clear();
        model.Apply(id, record, expected);
        ASSERT_EQ(told, expected) << "step " << step;
        told.clear();
        if (step % 500 == 0 || step > 39900) {
            ASSERT_EQ(Held(book), model.levels) << "step " << step;
            for (const auto& [heldId, level] : model.levels)
                ASSERT_EQ(book.GetRecords().at(heldId), level) << "step " << step;
        }
        ASSERT_EQ(book.GetRecords().contains(id), model.levels.contains(id)) << "step " << step;
    }
    EXPECT_THROW(book.GetRecords().at(5000), std::out_of_range);
}

}  // namespace
