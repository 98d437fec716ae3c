// What the book's sources share and nobody else sees: the records behind an
// account (its positions and orders) and the small helpers they are written with.
#pragma once

#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "SimServer/Book/Book.h"

namespace SimServer::Book {

namespace pt = boost::posix_time;
using Type = Exchange::InstrumentType;
using Status = Exchange::OrderStatusType;
using Update = Remote::UpdateAccountResponse;

inline constexpr std::int64_t kUnit = Remote::Decimal::kScale;
// Order numbers and trade numbers lie above 32 bits.
inline constexpr std::int64_t kFirstOrderId = 5'000'000'001;
inline constexpr std::int64_t kFirstTradeId = 8'000'000'001;
// The past days' orders and trades are numbered below today's.
inline constexpr std::int64_t kFirstPastOrderId = 4'000'000'001;
inline constexpr std::int64_t kFirstPastTradeId = 7'000'000'001;
inline constexpr std::int32_t kFirstMessageId = 1000;
inline constexpr std::uint16_t kAfterFill = Update::MoneyBit | Update::GMBit | Update::MoneyFreeBit | Update::FeeBit |
    Update::VMBit | Update::TransactionCountBit;

inline Remote::Decimal D(double v)
{
    return Remote::Decimal::FromDouble(v, Remote::Decimal::OutOfRange::Saturate);
}

inline double Cents(double v)
{
    return std::round(v * 100) / 100;
}

// A text from a peer, fit for one line of a message or the log.
inline std::string Printable(const std::string& text)
{
    std::string out;
    for (const char c : text.substr(0, 64))
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return text.size() > 64 ? out + "..." : out;
}

inline std::string Number(double v)
{
    return fmt::format("{}", v);
}

inline Recipients Only(std::uint64_t session)
{
    Recipients r;
    r.Session = session;
    return r;
}

inline Recipients Owners(const std::set<std::string>& users)
{
    Recipients r;
    r.Users = users;
    return r;
}

inline bool IsFinal(int status)
{
    return status == Status::Canceled || status == Status::Filled || status == Status::Rejected;
}

inline const char* FinalName(int status)
{
    switch (status) {
    case Status::Canceled: return "canceled";
    case Status::Filled: return "filled";
    default: return "rejected";
    }
}

struct Book::Position {
    std::string Ticker;
    double Shares = 0;
    double OpenPrice = 0;
    pt::ptime OpenDate;
    double VM = 0;
    double SentVM = 0;  // as the last packet 9, 19 or 22 gave it
    std::string Group;
    pt::ptime ChangeDate;
    double PriceStep = 1;
    double StepPrice = 1;
};

struct Book::Order {
    Exchange::FullOrderData Data;
    std::string Group;
    double Filled = 0;
    std::vector<Exchange::OrderStatusData> Log;  // its statuses, oldest first
    std::vector<std::pair<double, double>> Fills;  // signed shares, price; oldest first
};

struct Book::Account {
    std::string Number;
    std::string ClientName;
    std::set<std::string> Owners;
    double Money = 0;
    double MoneyOld = 0;
    double MoneyBalance = 0;
    double Fee = 0;
    double GM = 0;
    double VM = 0;
    std::uint32_t TransactionCount = 0;
    bool AllowTransaction = false;
    pt::ptime LastChangeTime;
    std::vector<Position> Positions;  // in the order they opened
    std::vector<std::unique_ptr<Order>> Orders;  // in the order they came
    std::unordered_map<std::int64_t, Order*> OrderById;  // those of Orders that have a number
    std::vector<Exchange::TradeData> Trades;
    // The shares of each position at the start of the day.
    std::map<std::string, double> Opening;
    // History before today (today's orders and trades are those above), and
    // the money states of every day, oldest first.
    std::vector<std::unique_ptr<Order>> PastOrders;
    std::vector<Exchange::TradeData> PastTrades;
    std::vector<Remote::AccountHistoryData> States;

    Position* Find(const std::string& ticker)
    {
        for (Position& p : Positions) {
            if (p.Ticker == ticker)
                return &p;
        }
        return nullptr;
    }
};

}  // namespace SimServer::Book
