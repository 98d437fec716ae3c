#pragma once
// The instruments and quantities of one guarantee-margin request, netted by
// ticker and as-position flag, and the request itself: the server's answer,
// scaled by the coefficient, reaches the caller's signal. A short-lived value
// built by the caller for one request.
#include <memory>
#include <string>
#include <vector>

#include "Platform/Signals/Signal.h"
#include "Protocol/Session/GMRequest.h"

namespace Exchange {

class Instrument;
class MoneyProcessor;
class Position;

class MarginPortfolio {
public:
    // Applied to the server's answer; every AddPosition sets it.
    double Coefficient = 0;
    // One entry per (ticker, as-position flag), in order of first addition.
    std::vector<GMRequest> Requests;

    // Adds the shares to the entry of the instrument's ticker with the same
    // flag (an entry reaching 0 is removed) or appends one. Futures and
    // options expired now are left out. Shares and price that cannot travel
    // as six-place decimals throw.
    void AddPosition(const Instrument& instrument, bool asPosition, double price, double coefficient, double shares);
    // A held position: its instrument, its OpenPrice, its account's CoeffGM.
    void AddPosition(const Position& position);
    // Sends the request for the account (empty: the processor's default
    // account) through the processor's data feed; without entries or
    // without an account the signal fires at once with 0. Throws when the
    // request cannot be sent.
    void CalcGM(const MoneyProcessor& money, const std::string& account, sigslot::signal<double>& result) const;
    // The same with the program's money processor and data feed.
    void CalcGM(const std::string& account, sigslot::signal<double>& result) const;
};

}  // namespace Exchange
