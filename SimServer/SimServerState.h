// What the server's sources share and nobody else sees: its state behind the
// lock (users, sessions, scripts, the record of calls) and a session's own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "SimServer/SimServer.h"

namespace SimServer {

struct SessionState {
    std::uint64_t Id = 0;
    std::string CertificateName;
    std::string User;
    bool LoggedIn = false;
    std::set<std::string> Rights;
    std::deque<Remote::PacketPtr> Queue;
    // A refused subscription's answer waits in Queue.
    bool SubscriptionRefused = false;
    // The log rows asked for since the last pump, waiting in Queue.
    std::size_t LogRowsWaiting = 0;
    // Within one market step a session needs an account's latest values and
    // an order's latest state, not each one on the way: a later packet 8 of
    // an account, or a later packet 12 of an order that carries all the
    // earlier one did, takes the earlier one's place in Queue (left null).
    // Where the latest of them wait in Queue, noted during step NotedStep
    // (cleared with Queue).
    std::uint64_t NotedStep = 0;
    std::unordered_map<std::string, std::size_t> AccountUpdateAt;
    std::map<Core::Uuid, std::size_t> OrderUpdateAt;
};

struct Server::State {
    Options options;
    mutable std::mutex mutex;
    mutable std::condition_variable callsChanged;
    std::map<std::string, User> users;
    std::deque<Remote::LoginResult> scriptedLogins;
    std::map<std::string, std::vector<Remote::PacketPtr>> backlog;  // by user; "" for anyone
    std::map<std::uint64_t, std::shared_ptr<SessionState>> sessions;
    std::deque<std::vector<std::string>> strategyAnswers;
    std::set<Core::Uuid> placedStrategies;
    std::function<std::string(const std::string&, const std::string&)> consoleHandler;
    std::deque<Fault> faults;
    // The record: the latest calls within the options' bounds, oldest first.
    std::deque<RecordedCall> calls;
    std::size_t callBytes = 0;
    // Calls received since the record was last cleared, kept or not.
    std::size_t callsReceived = 0;
    std::size_t loginCount = 0;
    std::shared_ptr<Market::Market> market;
    std::shared_ptr<Book::Book> book;
    std::shared_ptr<Strategies::Desk> desk;
    // Whether the market is making a step (its book and strategies acting),
    // and the number of the step.
    bool stepping = false;
    std::uint64_t step = 0;
    // Whether a session's connection is gone (closed then); set while the
    // server runs.
    std::function<bool(std::uint64_t)> connectionGone;

    static std::size_t CostOf(const RecordedCall& c) { return sizeof(RecordedCall) + c.WireSize; }

    // Keeps a call, dropping the oldest ones beyond the bounds; a call larger
    // than the whole byte bound is counted but not kept.
    void keepLocked(RecordedCall call)
    {
        ++callsReceived;
        const std::size_t cost = CostOf(call);
        if (options.MaxRecordedCalls == 0 || cost > options.MaxRecordedBytes)
            return;
        while (!calls.empty() &&
               (calls.size() >= options.MaxRecordedCalls || callBytes + cost > options.MaxRecordedBytes)) {
            callBytes -= CostOf(calls.front());
            calls.pop_front();
        }
        callBytes += cost;
        calls.push_back(std::move(call));
    }

    // The first fault that applies to this call, consumed.
    std::optional<Fault> takeFault(int methodId, bool oneWay)
    {
        std::lock_guard lock(mutex);
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (it->MethodId == methodId || (it->MethodId == -1 && !oneWay)) {
                Fault f = *it;
                if (--it->Count <= 0)
                    faults.erase(it);
                return f;
            }
        }
        return std::nullopt;
    }

    void queueLocked(const Remote::PacketPtr& packet, const std::string& user)
    {
        bool delivered = false;
        for (auto& [id, s] : sessions) {
            if (s->LoggedIn && (user.empty() || s->User == user)) {
                s->Queue.push_back(packet);
                delivered = true;
            }
        }
        if (!delivered)
            backlog[user].push_back(packet);
    }
};

}  // namespace SimServer
