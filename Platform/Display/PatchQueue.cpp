#include "Platform/Display/PatchQueue.h"

namespace Platform::Display {

std::string PatchQueue::KeyOf(char kind, std::uint64_t node, const std::string& name)
{
    std::string key;
    key.reserve(name.size() + 24);
    key += kind;
    key += std::to_string(node);
    if (kind == 'a') {
        key += ':';
        key += name;
    }
    return key;
}

void PatchQueue::Add(char kind, std::uint64_t node, const std::string& name, std::string wire)
{
    if (!Keyed(kind)) {
        ++epoch_;  // later changes must not move before this one
        ++structural_;
        bytes_ += wire.size();
        entries_.push_back({kind, node, name, std::move(wire)});
        return;
    }
    auto [it, inserted] = latest_.try_emplace(KeyOf(kind, node, name), Slot{entries_.size(), epoch_});
    if (!inserted && it->second.epoch == epoch_) {
        std::string& old = entries_[it->second.index].wire;
        bytes_ = bytes_ - old.size() + wire.size();
        old = std::move(wire);
        return;
    }
    it->second = Slot{entries_.size(), epoch_};
    bytes_ += wire.size();
    entries_.push_back({kind, node, name, std::move(wire)});
}

void PatchQueue::AddAll(const PatchQueue& later)
{
    for (const Entry& e : later.entries_)
        Add(e.kind, e.node, e.name, e.wire);
}

void PatchQueue::AppendTo(std::string& out) const
{
    out.reserve(out.size() + bytes_ + entries_.size() + 2);
    out += '[';
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (i)
            out += ',';
        out += entries_[i].wire;
    }
    out += ']';
}

void PatchQueue::TakeInto(std::string& out)
{
    AppendTo(out);
    Clear();
}

void PatchQueue::Clear()
{
    entries_.clear();
    latest_.clear();
    bytes_ = 0;
    structural_ = 0;
    ++epoch_;
}

bool PatchQueue::CanGoBehind(const PatchQueue& later) const
{
    if (structural_ || later.structural_)
        return false;
    if (entries_.empty() || later.entries_.empty())
        return true;
    // The elements this queue changes: an element changed on both sides only
    // by the same kinds of change (each one repeated there) commutes.
    std::unordered_map<std::uint64_t, std::size_t> changes;
    for (const Entry& e : entries_)
        ++changes[e.node];
    std::unordered_map<std::uint64_t, std::size_t> repeated;
    for (const Entry& e : later.entries_) {
        if (!changes.count(e.node))
            continue;
        if (!latest_.count(KeyOf(e.kind, e.node, e.name)))
            return false;
        ++repeated[e.node];
    }
    for (const auto& [node, n] : repeated)
        if (n != changes[node])
            return false;
    return true;
}

void PatchQueue::DropRepeatedIn(const PatchQueue& later)
{
    if (later.entries_.empty())
        return;
    std::vector<Entry> kept;
    kept.reserve(entries_.size());
    for (Entry& e : entries_)
        if (!Keyed(e.kind) || !later.latest_.count(KeyOf(e.kind, e.node, e.name)))
            kept.push_back(std::move(e));
    Clear();
    for (Entry& e : kept)
        Add(e.kind, e.node, e.name, std::move(e.wire));
}

}  // namespace Platform::Display
