#include "Platform/Display/PatchQueue.h"

namespace Platform::Display {

void PatchQueue::Add(char kind, std::uint64_t node, const std::string& name, std::string wire)
{
    const bool keyed = kind == 'a' || kind == 't' || kind == 'v' || kind == 's';
    if (!keyed) {
        ++epoch_;  // later changes must not move before this one
        bytes_ += wire.size();
        entries_.push_back({kind, node, name, std::move(wire)});
        return;
    }
    std::string key;
    key.reserve(name.size() + 24);
    key += kind;
    key += std::to_string(node);
    if (kind == 'a') {
        key += ':';
        key += name;
    }
    auto [it, inserted] = latest_.try_emplace(std::move(key), Slot{entries_.size(), epoch_});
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
    ++epoch_;
}

}  // namespace Platform::Display
