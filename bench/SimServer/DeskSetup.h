#pragma once
// The strategy desk of the SimServer benches in the bench's own thread: a
// market seeded at the bench's start, its book with the account B-1 of the
// user "bench", and the desk, both counting the packets they send. The
// market's steps reach the book and, when the desk steps with it, the desk;
// otherwise the bench steps the desk itself, to time it alone. Places and
// starts strategies as that user.
#include <boost/date_time/posix_time/posix_time.hpp>

#include <memory>
#include <stdexcept>
#include <string>

#include "Protocol/Packets/Packets.h"
#include "SimServer/Book/Book.h"
#include "SimServer/Market/Market.h"
#include "SimServer/Strategies/Desk.h"

namespace Bench {

inline const boost::posix_time::ptime kDeskStart(boost::gregorian::date(2026, 3, 10), boost::posix_time::hours(10));

struct DeskSetup {
    std::shared_ptr<SimServer::Market::Market> market =
        std::make_shared<SimServer::Market::Market>(SimServer::Market::MarketOptions{.Seed = 5, .Now = kDeskStart});
    std::shared_ptr<SimServer::Book::Book> book =
        std::make_shared<SimServer::Book::Book>(SimServer::Book::BookOptions{.Seed = 5, .DemoOwners = {}}, market);
    std::shared_ptr<SimServer::Strategies::Desk> desk = std::make_shared<SimServer::Strategies::Desk>(market, book);
    SimServer::Book::Caller caller{.Session = 1, .User = "bench", .Rights = {}};
    std::size_t packets = 0;

    explicit DeskSetup(bool deskSteps)
    {
        book->AddAccount({"B-1", "Bench", {"bench"}, 1e12, true});
        const auto count = [this](const SimServer::Book::Recipients&, const Remote::PacketList& p) {
            packets += p.size();
        };
        book->SetDeliver(count);
        desk->SetDeliver(count);
        std::weak_ptr<SimServer::Book::Book> weakBook = book;
        std::weak_ptr<SimServer::Strategies::Desk> weakDesk = deskSteps ? desk : nullptr;
        market->SetStepListener([weakBook, weakDesk] {
            if (auto b = weakBook.lock())
                b->OnMarketStep();
            if (auto d = weakDesk.lock())
                d->OnMarketStep();
        });
    }

    void PlaceAndStart(const Remote::StrategyData& d)
    {
        if (!desk->Place(caller, "B-1", d).empty() || !desk->Start(caller, d.StrategyOID).empty())
            throw std::runtime_error("bench strategy refused: " + d.SrvClassName);
    }
};

}  // namespace Bench
