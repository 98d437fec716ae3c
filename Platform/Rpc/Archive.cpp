#include "Platform/Rpc/Archive.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace SF {

class detail::PolyTable {
public:
    // Keyed by the address of the type's type_info: one probe, no text.
    std::unordered_map<const std::type_info*, const PolyEntry*> byInfo;
    // The same entries by type identity, for a type_info seen at another
    // address (types whose type information is emitted more than once).
    std::unordered_map<std::type_index, const PolyEntry*> byType;
    // Views of the entries' names, which live as long as the entries.
    std::unordered_map<std::string_view, const PolyEntry*> byName;
};

namespace detail {

namespace {

// Everything ever registered. Entries, tables and slots are only added, never
// freed, so a reader holding a table or entry is never left dangling; the
// registry itself is never destroyed for the same reason.
struct Registry {
    std::mutex mutex;  // writers only
    std::unordered_map<std::type_index, PolySlot*> slots;
    std::deque<PolyEntry> entries;
    std::deque<PolyTable> tables;
    std::deque<PolySlot> slotStore;

    PolySlot& slotOf(std::type_index base)
    {
        auto [it, added] = slots.try_emplace(base, nullptr);
        if (added)
            it->second = &slotStore.emplace_back(nullptr);
        return *it->second;
    }
};

Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

}  // namespace

PolySlot& polySlot(std::type_index base)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.slotOf(base);
}

void registerPoly(std::type_index base, PolyEntry entry)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    PolySlot& slot = r.slotOf(base);
    const PolyTable* current = slot.load(std::memory_order_acquire);
    const std::type_index derived(*entry.type);
    if (current) {
        auto byName = current->byName.find(entry.name);
        auto byType = current->byType.find(derived);
        if (byName != current->byName.end()) {
            if (byType == current->byType.end() || byType->second != byName->second)
                throw std::logic_error("SF::RegisterType: name '" + entry.name +
                                       "' already registered for another type");
            return;  // same registration again
        }
        if (byType != current->byType.end()) {
            throw std::logic_error("SF::RegisterType: type already registered under name '" + byType->second->name +
                                   "'");
        }
    }
    const PolyEntry& stored = r.entries.emplace_back(std::move(entry));
    PolyTable& next = current ? r.tables.emplace_back(*current) : r.tables.emplace_back();
    next.byInfo.emplace(stored.type, &stored);
    next.byType.emplace(derived, &stored);
    next.byName.emplace(stored.name, &stored);
    slot.store(&next, std::memory_order_release);
}

const PolyEntry* findPolyByType(const PolyTable* table, const std::type_info& derived) noexcept
{
    if (!table)
        return nullptr;
    if (auto it = table->byInfo.find(&derived); it != table->byInfo.end())
        return it->second;
    auto it = table->byType.find(std::type_index(derived));
    return it == table->byType.end() ? nullptr : it->second;
}

const PolyEntry* findPolyByName(const PolyTable* table, std::string_view name) noexcept
{
    if (!table)
        return nullptr;
    auto it = table->byName.find(name);
    return it == table->byName.end() ? nullptr : it->second;
}

void throwTruncated(std::size_t wanted, std::size_t remaining)
{
    throw RCF::Exception("SF::Archive: truncated input (" + std::to_string(wanted) + " bytes wanted, " +
                             std::to_string(remaining) + " left)",
                         RCF::RcfError_Serialization);
}

void throwMalformed(const std::string& what)
{
    throw RCF::Exception(what, RCF::RcfError_Serialization);
}

void throwOverBudget(std::size_t budget)
{
    throwMalformed("SF::Archive: decoded values would take more than " + std::to_string(budget) + " bytes of memory");
}

void throwTooDeep()
{
    throwMalformed("SF::Archive: values nested too deep");
}

void throwUnknownType(std::string_view name)
{
    throw RCF::Exception("SF::Archive: unknown type name '" + std::string(name) + "'", RCF::RcfError_UnknownType);
}

void throwUnregisteredType(const std::type_info& type)
{
    throw RCF::Exception(std::string("SF::Archive: type not registered: ") + type.name(),
                         RCF::RcfError_UnregisteredType);
}

}  // namespace detail

namespace {

std::size_t BudgetFor(std::size_t inputSize)
{
    const std::size_t cap = Archive::kBudgetCeiling;
    if (inputSize >= (cap - Archive::kBudgetBase) / Archive::kBudgetFactor)
        return cap;
    return std::min(cap, inputSize * Archive::kBudgetFactor + Archive::kBudgetBase);
}

}  // namespace

Archive::Archive(std::string& out) : reading_(false), outStr_(&out)
{}
Archive::Archive(std::vector<std::uint8_t>& out) : reading_(false), outVec_(&out)
{}
Archive::Archive(std::span<const std::uint8_t> in)
    : reading_(true), in_(in.data()), inSize_(in.size()), budget_(BudgetFor(in.size()))
{}
Archive::Archive(std::span<const std::byte> in)
    : reading_(true),
      in_(reinterpret_cast<const std::uint8_t*>(in.data())),
      inSize_(in.size()),
      budget_(BudgetFor(in.size()))
{}
Archive::Archive(const char* data, std::size_t size)
    : reading_(true), in_(reinterpret_cast<const std::uint8_t*>(data)), inSize_(size), budget_(BudgetFor(size))
{}

void Archive::ExpectEnd() const
{
    if (reading_ && inPos_ != inSize_) {
        detail::throwMalformed("SF::Archive: " + std::to_string(inSize_ - inPos_) + " unread bytes at the end");
    }
}

void Archive::WriteBytes(const void* data, std::size_t size)
{
    if (reading_)
        detail::throwMalformed("SF::Archive: writing to a reading archive");
    if (size != 0)
        append(data, size);
}

void Archive::ReadBytes(void* data, std::size_t size)
{
    if (!reading_)
        detail::throwMalformed("SF::Archive: reading from a writing archive");
    if (size > inSize_ - inPos_)
        detail::throwTruncated(size, inSize_ - inPos_);
    if (size == 0)
        return;
    std::memcpy(data, in_ + inPos_, size);
    inPos_ += size;
}

void Archive::WriteCount(std::size_t count)
{
    if (reading_)
        detail::throwMalformed("SF::Archive: writing to a reading archive");
    if (count > 0xFFFFFFFFu)
        throw RCF::Exception("SF::Archive: more than 2^32-1 elements", RCF::RcfError_Serialization);
    writeFixed(static_cast<std::uint32_t>(count));
}

bool ReadSpares::Keep(const detail::PolyEntry* entry, std::shared_ptr<void>& object)
{
    if (begun_)
        Age();
    if (count_ >= kMaxObjects)
        return false;
    Kept* kept = nullptr;
    for (Kept& k : kept_)
        if (k.entry == entry)
            kept = &k;
    if (!kept)
        kept = &kept_.emplace_back(Kept{entry, {}});
    kept->objects.push_back(Spare{std::move(object), read_});
    ++count_;
    return true;
}

void ReadSpares::Age()
{
    begun_ = false;
    ++read_;
    for (Kept& k : kept_) {
        const auto old =
            std::find_if(k.objects.begin(), k.objects.end(), [&](const Spare& s) { return s.read + 1 >= read_; });
        count_ -= static_cast<std::size_t>(old - k.objects.begin());
        k.objects.erase(k.objects.begin(), old);
    }
}

std::shared_ptr<void> ReadSpares::Take(const detail::PolyEntry* entry)
{
    if (begun_)
        Age();
    for (Kept& k : kept_) {
        if (k.entry == entry && !k.objects.empty()) {
            std::shared_ptr<void> object = std::move(k.objects.back().object);
            k.objects.pop_back();
            --count_;
            return object;
        }
    }
    return nullptr;
}

void Archive::throwCountTooLarge(std::uint32_t n) const
{
    detail::throwMalformed("SF::Archive: count " + std::to_string(n) + " exceeds the remaining input (" +
                           std::to_string(inSize_ - inPos_) + " bytes)");
}

void Archive::throwBadFlag(const char* what, std::uint8_t value) const
{
    detail::throwMalformed(std::string("SF::Archive: ") + what + " value " + std::to_string(value));
}

}  // namespace SF
