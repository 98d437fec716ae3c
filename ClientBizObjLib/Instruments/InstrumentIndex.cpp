#include "ClientBizObjLib/Instruments/InstrumentIndex.h"

#include <algorithm>

#include "ClientBizObjLib/Instruments/Instrument.h"

namespace Exchange {

namespace {

// As the searches compare: ASCII letters upper-cased, other bytes as they are.
std::string UpperAscii(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// One, two or three characters in a row and their count, as one number.
std::uint32_t Piece(std::string_view chars)
{
    std::uint32_t code = static_cast<std::uint32_t>(chars.size()) << 24;
    for (std::size_t i = 0; i < chars.size(); ++i)
        code |= static_cast<std::uint32_t>(static_cast<unsigned char>(chars[i])) << (8 * i);
    return code;
}

bool Before(const auto& key, std::string_view ticker)
{
    return key.ticker < ticker;
}

}  // namespace

void InstrumentIndex::Add(const std::shared_ptr<Instrument>& instrument)
{
    Insert(instrument);
}

void InstrumentIndex::Insert(const std::shared_ptr<Instrument>& instrument)
{
    const auto entry = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back({instrument, UpperAscii(instrument->FullName.Get())});
    tail_.push_back({UpperAscii(instrument->Ticker.Get()), entry});
    IndexName(entry);
}

void InstrumentIndex::IndexName(std::uint32_t entry)
{
    const std::string& name = entries_[entry].name;
    std::vector<std::uint32_t> pieces;
    pieces.reserve(name.size() * 3);
    for (std::size_t at = 0; at < name.size(); ++at)
        for (std::size_t length = 1; length <= 3 && at + length <= name.size(); ++length)
            pieces.push_back(Piece(std::string_view(name).substr(at, length)));
    std::sort(pieces.begin(), pieces.end());
    pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
    for (std::uint32_t piece : pieces)
        pieces_[piece].push_back(entry);
}

void InstrumentIndex::SortTail()
{
    if (tail_.empty())
        return;
    const auto byTicker = [](const Key& a, const Key& b) { return a.ticker < b.ticker; };
    std::sort(tail_.begin(), tail_.end(), byTicker);
    const auto middle = static_cast<std::ptrdiff_t>(sorted_.size());
    sorted_.insert(sorted_.end(), std::make_move_iterator(tail_.begin()), std::make_move_iterator(tail_.end()));
    std::inplace_merge(sorted_.begin(), sorted_.begin() + middle, sorted_.end(), byTicker);
    tail_.clear();
}

const InstrumentIndex::Key* InstrumentIndex::Find(const std::shared_ptr<Instrument>& instrument)
{
    SortTail();
    const std::string ticker = UpperAscii(instrument->Ticker.Get());
    for (auto it = std::lower_bound(sorted_.begin(), sorted_.end(), ticker, Before<Key>);
         it != sorted_.end() && it->ticker == ticker; ++it)
        if (entries_[it->entry].instrument == instrument)
            return &*it;
    return nullptr;
}

void InstrumentIndex::Remove(const std::shared_ptr<Instrument>& instrument)
{
    const Key* key = Find(instrument);
    if (!key)
        return;
    // Its ticker and name pieces stay until the index is made again; the
    // lookups pass over them.
    Entry& entry = entries_[key->entry];
    entry.instrument.reset();
    entry.name.clear();
    if (++removed_ * 2 > entries_.size())
        Rebuild();
}

void InstrumentIndex::Refresh(const std::shared_ptr<Instrument>& instrument)
{
    const Key* key = Find(instrument);
    if (key && entries_[key->entry].name == UpperAscii(instrument->FullName.Get()))
        return;
    if (key)
        Remove(instrument);
    Insert(instrument);
}

void InstrumentIndex::Clear()
{
    entries_.clear();
    sorted_.clear();
    tail_.clear();
    pieces_.clear();
    removed_ = 0;
}

void InstrumentIndex::Rebuild()
{
    std::vector<Entry> live;
    live.reserve(entries_.size() - removed_);
    for (Entry& entry : entries_)
        if (entry.instrument)
            live.push_back(std::move(entry));
    Clear();
    for (const Entry& entry : live)
        Insert(entry.instrument);
}

void InstrumentIndex::ForTickerPrefix(std::string_view prefix, const Visit& visit)
{
    SortTail();
    for (auto it = std::lower_bound(sorted_.begin(), sorted_.end(), prefix, Before<Key>);
         it != sorted_.end() && std::string_view(it->ticker).substr(0, prefix.size()) == prefix; ++it) {
        const std::shared_ptr<Instrument>& instrument = entries_[it->entry].instrument;
        if (instrument && !visit(instrument))
            return;
    }
}

void InstrumentIndex::ForNameCandidates(std::string_view pattern, const Visit& visit)
{
    // The rarest piece of the fixed runs: a run of three or more characters
    // gives each of its triples, a shorter one itself.
    const std::vector<std::uint32_t>* rarest = nullptr;
    bool fixed = false;
    for (std::size_t from = 0; from < pattern.size();) {
        const std::size_t end = std::min(pattern.find_first_of("*?", from), pattern.size());
        const std::string_view run = pattern.substr(from, end - from);
        for (std::size_t at = 0; !run.empty() && (at == 0 || at + 3 <= run.size()); ++at) {
            fixed = true;
            const auto found = pieces_.find(Piece(run.substr(at, std::min<std::size_t>(3, run.size()))));
            if (found == pieces_.end())
                return;  // no name holds it
            if (!rarest || found->second.size() < rarest->size())
                rarest = &found->second;
        }
        from = end + 1;
    }
    if (!fixed) {
        for (const Entry& entry : entries_)
            if (entry.instrument && !visit(entry.instrument))
                return;
        return;
    }
    for (std::uint32_t at : *rarest) {
        const std::shared_ptr<Instrument>& instrument = entries_[at].instrument;
        if (instrument && !visit(instrument))
            return;
    }
}

}  // namespace Exchange
