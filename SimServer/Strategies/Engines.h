#pragma once
// The engine kinds the desk runs (listed in Engines.cpp, each defined in the
// file of its engine), and what their files share.
#include "SimServer/Strategies/Engine.h"

namespace SimServer::Strategies {

EngineKind LimitKind();
EngineKind SpeedTestKind();
EngineKind VolatilityLimitKind();
EngineKind MarketMakerKind();
EngineKind HunterIVKind();
EngineKind BuyFlexOptionKind();
EngineKind SellFlexOptionKind();
EngineKind ArbitrageKind();
EngineKind ConnectedOrdersKind();
EngineKind HedgingKind();
EngineKind RangeHedgerKind();
EngineKind ReHedgerKind();

// A kind of the declared server class: its schema and name prefix as
// declared, no engine yet.
EngineKind DeclaredKind(std::string_view serverClass);

// The first futures of the index SXI (null when the market has none).
const Market::SimInstrument* FirstIndexFutures(const Market::Universe& u);

// A text from a peer, fit for one line of a reason or a log row.
std::string Printable(const std::string& text);

// A moment as its canonical text: 100-ns ticks since 1601.
std::string WriteTicks(const boost::posix_time::ptime& moment);

}  // namespace SimServer::Strategies
