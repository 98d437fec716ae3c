// Built twice by CMake: as it stands it must compile; with
// COLVANE_WRONG_ARGUMENT_ORDER (a hand-written proxy call with two arguments
// swapped) it must not, and a test checks that the compiler says why.
#include <cstdint>
#include <string>

#include "Protocol/Session/RcfClientSession.h"

void SendStartOHLCFeedByHand(RCF::ClientStub& stub, std::uint16_t requestId, const std::string& ticker,
                             std::uint16_t barMinutes, std::uint16_t daysBack)
{
#ifndef COLVANE_WRONG_ARGUMENT_ORDER
    Remote::SendSessionCall<Remote::Calls::StartOHLCFeed>(stub, RCF::Oneway, requestId, ticker, barMinutes, daysBack);
#else
    Remote::SendSessionCall<Remote::Calls::StartOHLCFeed>(stub, RCF::Oneway, ticker, requestId, barMinutes, daysBack);
#endif
}
