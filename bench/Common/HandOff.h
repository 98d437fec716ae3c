#pragma once
// A poll's packets handed to the UI loop as the session's connection thread
// hands them: in their order, each hand-off taking packets for at most one
// turn's share, the next hand-off posted once the last has run, and what
// the handlers put off to the end of the turn running in between. Measures
// each piece of work the loop ran (hand-offs and put-off work alike): the
// longest is how long the program could not paint or take input.
#include <algorithm>
#include <chrono>
#include <cstddef>

#include "Platform/Ui/UiLoop.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"

namespace BenchHandOff {

struct Turns {
    double longestMs = 0;
    double totalMs = 0;
    std::size_t handOffs = 0;
};

inline Turns HandOff(Platform::Ui::UiLoop& loop, const Remote::PacketHandlerRegistry& registry,
                     const Remote::PacketList& packets, std::chrono::milliseconds turn = std::chrono::milliseconds(40))
{
    using Clock = std::chrono::steady_clock;
    Turns turns;
    Clock::time_point last = Clock::now();
    loop.SetChangeWatcher([&] {
        const Clock::time_point now = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - last).count();
        turns.longestMs = std::max(turns.longestMs, ms);
        turns.totalMs += ms;
        last = now;
    });
    std::size_t next = 0;
    while (next < packets.size()) {
        loop.Post([&] { next = registry.RunPacketHandlers(packets, next, Clock::now() + turn); });
        ++turns.handOffs;
        last = Clock::now();
        loop.RunPending();
    }
    loop.SetChangeWatcher(nullptr);
    return turns;
}

}  // namespace BenchHandOff
