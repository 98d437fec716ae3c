#pragma once
// Services for tests that install modules as the program does. The process's
// own, looked up as the program's composition root looks them up: the
// catalogue's (instruments, feed, price model, server port), with the order
// processor, and with the money processor too. Or the same with objects of
// the test's own: its server port, its order processor, its money processor
// (the catalogue, the feed and the price model stay the process's: the
// instruments reach their quotes through the process's feed, which calls the
// server through the test's port while the test's port lives). A test links
// only the modules whose services it asks for.
#include <memory>

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "ClientBizObjLib/DomainModule.h"
#include "CoreObjLib/Meta/ClassInfo.h"
#include "Protocol/Session/ServerPort.h"

namespace ServicesTest {

inline Domain::Services CatalogueServices()
{
    return {
        .Instruments = [] { return Exchange::InstrumentProvider::GetInstance(); },
        .Feed = []() -> Remote::RemoteDataFeed& { return Remote::RemoteDataFeed::Instance(); },
        .Money = {},
        .Orders = {},
        .Prices = []() -> Exchange::PriceModel& { return Exchange::PriceModel::Instance(); },
        .Server = [] { return Remote::ServerPort::Shared(); },
    };
}

inline Domain::Services OrderServices()
{
    Domain::Services services = CatalogueServices();
    services.Orders = [] { return Exchange::OrderProcessor::GetInstance(); };
    return services;
}

inline Domain::Services AccountServices()
{
    Domain::Services services = OrderServices();
    services.Money = [] { return Exchange::MoneyProcessor::GetInstance(); };
    return services;
}

// A port, an order processor and a money processor of the test's own.
inline std::shared_ptr<Remote::ServerPort> OwnPort()
{
    return std::make_shared<Remote::ServerPort>();
}
inline std::shared_ptr<Exchange::OrderProcessor> OwnOrders()
{
    return Core::Meta::ClassInfo<Exchange::OrderProcessor>::MakeObject();
}
inline std::shared_ptr<Exchange::MoneyProcessor> OwnMoney()
{
    return Core::Meta::ClassInfo<Exchange::MoneyProcessor>::MakeObject();
}

// The catalogue's services with the test's port.
inline Domain::Services CatalogueServices(const std::shared_ptr<Remote::ServerPort>& port)
{
    Domain::Services services = CatalogueServices();
    services.Server = [port] { return port; };
    return services;
}

// With the order processor given.
inline Domain::Services OrderServices(const std::shared_ptr<Remote::ServerPort>& port,
                                      const std::shared_ptr<Exchange::OrderProcessor>& orders)
{
    Domain::Services services = CatalogueServices(port);
    services.Orders = [orders] { return orders; };
    return services;
}

// With the order and money processors given.
inline Domain::Services AccountServices(const std::shared_ptr<Remote::ServerPort>& port,
                                        const std::shared_ptr<Exchange::OrderProcessor>& orders,
                                        const std::shared_ptr<Exchange::MoneyProcessor>& money)
{
    Domain::Services services = OrderServices(port, orders);
    services.Money = [money] { return money; };
    return services;
}

}  // namespace ServicesTest
