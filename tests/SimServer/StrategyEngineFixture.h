#pragma once
// The engines' tests: strategies of any kind placed and started through the
// desk's sessions, the market stepped by hand while they run, and what the
// tests read of them.
#include "tests/SimServer/StrategyDeskFixture.h"

#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "Protocol/Packets/WireForms.h"
#include "SimServer/Strategies/Schema.h"

namespace BookTesting {

class EngineTest : public DeskTest {
protected:
    static Remote::StrategyData Of(const std::string& cls, const Core::Uuid& id, Params params)
    {
        Remote::StrategyData d;
        d.SrvClassName = cls;
        d.StrategyOID = id;
        d.Params = std::move(params);
        return d;
    }

    // The price step at or below, at or above the price.
    static double Below(double price, double step)
    {
        return SimServer::Market::RoundToStep(std::floor(price / step + 1e-9) * step, step);
    }
    static double Above(double price, double step)
    {
        return SimServer::Market::RoundToStep(std::ceil(price / step - 1e-9) * step, step);
    }
    static std::string Ticks(const pt::ptime& t) { return std::to_string(Remote::Wire::DateTimeToWire(t)); }
    static double LastOf(const SimServer::Market::InstrumentState& s) { return s.Last > 0 ? s.Last : s.Price; }

    // Steps the market until the strategy leaves status 3 or count steps
    // have passed; the strategy's packet lines on the way.
    std::vector<std::string> Run(Client& c, const Core::Uuid& id, int count)
    {
        std::vector<std::string> lines;
        for (int k = 0; k < count && S().Find(id)->Status == 3; ++k) {
            M().Step();
            for (auto& l : Lines(c.Pump(), id))
                lines.push_back(std::move(l));
        }
        return lines;
    }

    std::string P(const Core::Uuid& id, const std::string& name) { return S().Find(id)->Params.at(name); }
    double N(const Core::Uuid& id, const std::string& name) { return SimServer::Strategies::ReadNumber(P(id, name)); }
    std::vector<std::string> Messages(const Core::Uuid& id)
    {
        std::vector<std::string> out;
        const auto state = S().Find(id);
        for (const auto& row : state->Rows)
            out.push_back(row.Message);
        return out;
    }

    // The model's price of the option at a volatility (percent) now.
    double Model(const std::string& option, double vol)
    {
        const auto s = M().State(option);
        Exchange::OptionGreeks g;
        EXPECT_TRUE(Exchange::BlackScholesPriceModel::CalculateForYears(s.UnderlyingPrice, s.Instrument->Strike,
                                                                        s.Instrument->IsPut, vol, 0, s.Years,
                                                                        Exchange::OptionGreeks::kPrice, g));
        return g.Price;
    }
};

}  // namespace BookTesting
