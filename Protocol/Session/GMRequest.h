#pragma once
// One element of the position list of the remote call CalcGM:
// an instrument quantity for which the server computes the guarantee margin.
#include <string>

#include "Protocol/Packets/Decimal.h"
#include "Protocol/Packets/Enums.h"
#include "Platform/Rpc/Archive.h"

namespace Exchange {

struct GMRequest {
    std::string Ticker;
    // 1 equity, 2 index, 3 futures, 4 option.
    ::Exchange::InstrumentType::Enum InstrumentType{};
    // Signed quantity.
    Remote::Decimal Shares;
    // The price at which the quantity counts (for an open position its
    // opening price).
    Remote::Decimal Price;
    // True for an existing position, false for a prospective order.
    bool AsPosition = false;

    // In memory and on the wire in this order.
    void serialize(SF::Archive& ar) { ar& Ticker& InstrumentType& Shares& Price& AsPosition; }

    bool operator==(const GMRequest&) const = default;
};

}  // namespace Exchange
