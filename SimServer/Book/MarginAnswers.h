#pragma once
// SimServer's margin answers sent later: each answer waits its delay on a
// thread of its own, then goes out through the sender. Answers due at the
// same moment go in the order they were scheduled. Thread-safe; the sender
// is called without this object's lock held. The destructor ends the
// thread; answers still waiting are not sent.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "Protocol/Packets/IPacket.h"

namespace SimServer::Book {

class MarginAnswers {
public:
    using Send = std::function<void(std::uint64_t session, const Remote::PacketList& packets)>;

    explicit MarginAnswers(Send send);
    ~MarginAnswers();
    MarginAnswers(const MarginAnswers&) = delete;
    MarginAnswers& operator=(const MarginAnswers&) = delete;

    void Schedule(std::chrono::steady_clock::time_point due, std::uint64_t session, Remote::PacketList packets);

private:
    void run();

    Send send_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::multimap<std::chrono::steady_clock::time_point, std::pair<std::uint64_t, Remote::PacketList>> queue_;
    std::thread thread_;
};

}  // namespace SimServer::Book
