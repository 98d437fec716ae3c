#pragma once
// The enabled instruments as the catalogue's searches look them up, so that
// a search costs about the same in a catalogue of 20,000 instruments as in
// one of 200,000:
// - their tickers, upper-cased and sorted: the tickers that start with a
//   text are one range, found by binary search;
// - the pieces of their upper-cased full names (every character, pair and
//   triple of characters in a row), each with the instruments whose name
//   holds it: the names that hold a text somewhere are among the holders of
//   the text's rarest piece.
// The index only narrows the search: the caller still matches each
// instrument it is given against the whole pattern. Instruments added wait
// in an unsorted tail that the next lookup sorts in; one removed is marked,
// and the index is made again once the marked ones outnumber the others.
// UI thread only (the catalogue's).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Exchange {

class Instrument;

class InstrumentIndex {
public:
    using Visit = std::function<bool(const std::shared_ptr<Instrument>&)>;

    void Add(const std::shared_ptr<Instrument>& instrument);
    void Remove(const std::shared_ptr<Instrument>& instrument);
    // The instrument's full name may have changed since it was added.
    void Refresh(const std::shared_ptr<Instrument>& instrument);
    void Clear();

    // Each instrument whose upper-cased ticker starts with prefix (the
    // pattern's characters before its first wildcard, upper-cased), in the
    // order of those tickers, until visit answers false.
    void ForTickerPrefix(std::string_view prefix, const Visit& visit);
    // Each instrument whose upper-cased full name may match pattern (upper-
    // cased, '*' and '?' wildcards, matched anywhere in the name): those
    // whose name holds the rarest piece of the pattern's fixed characters,
    // every instrument when it has none; in the order they were added,
    // until visit answers false.
    void ForNameCandidates(std::string_view pattern, const Visit& visit);

    std::size_t Size() const noexcept { return entries_.size() - removed_; }

private:
    struct Entry {
        std::shared_ptr<Instrument> instrument;  // empty once removed
        std::string name;  // upper-cased, as indexed
    };
    struct Key {
        std::string ticker;  // upper-cased
        std::uint32_t entry;
    };

    void Insert(const std::shared_ptr<Instrument>& instrument);
    void IndexName(std::uint32_t entry);
    void SortTail();
    // The live entry of the instrument, or none.
    const Key* Find(const std::shared_ptr<Instrument>& instrument);
    void Rebuild();

    std::vector<Entry> entries_;
    std::vector<Key> sorted_;
    std::vector<Key> tail_;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> pieces_;
    std::size_t removed_ = 0;
};

}  // namespace Exchange
