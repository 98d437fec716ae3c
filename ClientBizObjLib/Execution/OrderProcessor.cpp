#include "ClientBizObjLib/Execution/OrderProcessor.h"

#include "CoreObjLib/QVExcept.h"

namespace Exchange {

void OrderProcessor::AddOrder(const FullOrderData&)
{}

void OrderProcessor::AddTrade(const std::string&, const TradeData&)
{}

void OrderProcessor::RemoveAccount(const std::string&)
{}

void OrderProcessor::Clear()
{}

void OrderProcessor::PlaceOrder(const std::string&, const std::string&, const std::string&, const std::string&, double,
                                double)
{
    QV_THROW("Order entry is not available");
}

}  // namespace Exchange
