#include "SimServer/Book/MarginAnswers.h"

#include <vector>

namespace SimServer::Book {

MarginAnswers::MarginAnswers(Send send) : send_(std::move(send)), thread_([this] { run(); })
{}

MarginAnswers::~MarginAnswers()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void MarginAnswers::Schedule(std::chrono::steady_clock::time_point due, std::uint64_t session,
                             Remote::PacketList packets)
{
    {
        std::lock_guard lock(mutex_);
        // The thread waits for the earliest answer, or for the first: it
        // is woken only when this one comes before every answer waiting.
        // A client that asks several times a second would otherwise wake
        // it at every question, for nothing.
        const auto at = queue_.emplace(due, std::make_pair(session, std::move(packets)));
        if (at != queue_.begin())
            return;
    }
    wake_.notify_all();
}

void MarginAnswers::run()
{
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto due = queue_.begin()->first;
        if (std::chrono::steady_clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        std::vector<std::pair<std::uint64_t, Remote::PacketList>> ready;
        const auto now = std::chrono::steady_clock::now();
        while (!queue_.empty() && queue_.begin()->first <= now) {
            ready.push_back(std::move(queue_.begin()->second));
            queue_.erase(queue_.begin());
        }
        lock.unlock();
        for (const auto& [session, packets] : ready)
            send_(session, packets);
        lock.lock();
    }
}

}  // namespace SimServer::Book
