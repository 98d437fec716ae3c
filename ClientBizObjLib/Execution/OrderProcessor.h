#pragma once
// The trader's orders and trades, and order entry. Registered (and made with
// its fixed identifier) already; what the accounts hand it and ask of it is
// declared here, the rest comes with the orders' code.
#include <string>

#include "CoreObjLib/BizObjImpl.h"

namespace Exchange {

struct FullOrderData;
struct TradeData;

class OrderProcessor final : public Core::BizObjImpl<OrderProcessor, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7b1";

    // An order record of an arriving account, filed among the active or the
    // old orders by its status, as the order packets do.
    void AddOrder(const FullOrderData& record);
    // A trade record of an arriving account (its number given).
    void AddTrade(const std::string& account, const TradeData& record);
    // Drops every order and trade of the account with this number.
    void RemoveAccount(const std::string& accountNumber);
    // Empties every list (a new login).
    void Clear();
    // Sends one order to the server and returns when the call has completed;
    // negative shares sell. A failing call throws.
    void PlaceOrder(const std::string& account, const std::string& ticker, const std::string& group,
                    const std::string& comment, double price, double shares);
};

}  // namespace Exchange
