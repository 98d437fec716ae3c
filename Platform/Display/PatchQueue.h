#pragma once
// The patches of one document waiting for the next batch to a page, in wire
// form and coalesced: a later attribute, text, value or state change of the
// same element replaces the earlier one in place, as long as no structural
// change (insert, detach, move, new content) came between them. So an element
// whose text changes ten times within a frame is sent once, with its last
// text, and the order of everything else is kept.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform::Display {

class PatchQueue {
public:
    // kind is the patch's wire kind; name the attribute name (else empty).
    void Add(char kind, std::uint64_t node, const std::string& name, std::string wire);
    // Adds the entries of a later queue, as if each had been added here in turn.
    void AddAll(const PatchQueue& later);
    bool Empty() const { return entries_.empty(); }
    std::size_t Size() const { return entries_.size(); }
    std::size_t Bytes() const { return bytes_; }
    // Appends the entries as a JSON array.
    void AppendTo(std::string& out) const;
    // ... and empties the queue.
    void TakeInto(std::string& out);
    void Clear();

    // Whether a structural change (anything but an attribute, text, value or
    // state) is queued.
    bool Structural() const { return structural_ != 0; }
    // Whether the changes of `later` may be shown before this queue's and
    // end in the same state, once this queue's changes that `later` repeats
    // are dropped (DropRepeatedIn): neither queue holds a structural change,
    // and no element has a change of one kind here and of another kind
    // there (a state and a value of a check box set the same thing).
    bool CanGoBehind(const PatchQueue& later) const;
    // Drops the changes that `later` makes again (the same kind of change of
    // the same element, the same attribute): its own are the newer.
    void DropRepeatedIn(const PatchQueue& later);

private:
    static std::string KeyOf(char kind, std::uint64_t node, const std::string& name);
    static bool Keyed(char kind) { return kind == 'a' || kind == 't' || kind == 'v' || kind == 's'; }

    struct Entry {
        char kind;
        std::uint64_t node;
        std::string name;
        std::string wire;
    };
    struct Slot {
        std::size_t index;
        std::uint64_t epoch;
    };
    std::vector<Entry> entries_;
    std::unordered_map<std::string, Slot> latest_;
    std::uint64_t epoch_ = 0;
    std::size_t bytes_ = 0;
    std::size_t structural_ = 0;
};

}  // namespace Platform::Display
