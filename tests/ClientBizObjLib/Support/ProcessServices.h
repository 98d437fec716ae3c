#pragma once
// The process's own services, looked up as the program's composition root
// looks them up, for tests that install modules as the program does: the
// catalogue's (instruments, feed, price model, server port), with the order
// processor, and with the money processor too. A test links only the
// modules whose services it asks for.
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "ClientBizObjLib/DomainModule.h"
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
        .Server = []() -> Remote::ServerPort& { return Remote::ServerPort::Instance(); },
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

}  // namespace ServicesTest
