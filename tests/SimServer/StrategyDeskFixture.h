#pragma once
// SimServer's strategy desk seen from clients: the book's sessions place,
// change, start, stop and delete strategies and read the desk's packets.
#include "tests/SimServer/BookFixture.h"

#include <unordered_map>

#include "SimServer/Strategies/Desk.h"

namespace BookTesting {

using Params = std::unordered_map<std::string, std::string>;

class DeskTest : public BookTest {
protected:
    SimServer::Strategies::Desk& S() { return *server_->GetStrategies(); }

    static Core::Uuid Id(std::uint8_t n)
    {
        Core::Uuid id;
        id.bytes[0] = 0xA0;
        id.bytes[11] = n;
        return id;
    }

    static Remote::StrategyData Limit(const Core::Uuid& id, Params params)
    {
        Remote::StrategyData d;
        d.SrvClassName = "LimitExecStrategy";
        d.StrategyOID = id;
        d.Params = std::move(params);
        return d;
    }

    // Places two-way: the server's error text, empty when accepted.
    static std::string Place(Client& c, const std::string& account, const Remote::StrategyData& data)
    {
        try {
            c.proxy.PlaceExecStrategy(RCF::Twoway, account, data);
            return {};
        } catch (const RCF::RemoteException& e) {
            return e.what();
        }
    }

    static void Change(Client& c, const Core::Uuid& id, const std::string& name, const std::string& value)
    {
        c.proxy.ChangeExecStrategy(id, name, value);
    }

    // The strategy packets of one strategy, each as a line: "13 k=<kind>
    // {name=value ...}" (names sorted), "14", "15 <message>" ("15! ..." for an
    // error row), "34 <row count>".
    static std::vector<std::string> Lines(const Remote::PacketList& packets, const Core::Uuid& id)
    {
        std::vector<std::string> out;
        for (const auto& p : packets) {
            if (auto u = As<Remote::StrategyUpdateResponse>(p); u && u->StrategyId == id) {
                const std::map<std::string, std::string> sorted(u->Values.begin(), u->Values.end());
                std::string text = fmt::format("13 k={}", u->UpdateKind);
                if (!sorted.empty()) {
                    text += " {";
                    for (const auto& [name, value] : sorted)
                        text += fmt::format("{}{}={}", text.back() == '{' ? "" : " ", name, value);
                    text += "}";
                }
                out.push_back(text);
            } else if (auto d = As<Remote::StrategyDeletedResponse>(p); d && d->StrategyId == id) {
                out.push_back("14");
            } else if (auto r = As<Remote::StrategyLogResponse>(p); r && r->StrategyId == id) {
                out.push_back((r->Row.IsError ? "15! " : "15 ") + r->Row.Message);
            } else if (auto l = As<Remote::StrategyLogRequestResponse>(p); l && l->StrategyId == id) {
                out.push_back(fmt::format("34 {}", l->Rows.size()));
            }
        }
        return out;
    }

    // A price of the ticker a few steps through the market: an order at it
    // fills at once.
    double Through(const std::string& ticker, bool buy)
    {
        const auto s = M().State(ticker);
        const double step = I(ticker).PriceStep;
        return SimServer::Market::RoundToStep(buy ? s.Ask + 5 * step : s.Bid - 5 * step, step);
    }
};

}  // namespace BookTesting
