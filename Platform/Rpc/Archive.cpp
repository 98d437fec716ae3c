#include "Platform/Rpc/Archive.h"

#include <mutex>
#include <shared_mutex>

namespace SF {

namespace detail {

namespace {

struct PolyKey {
    std::type_index base;
    std::type_index derived;
    bool operator<(const PolyKey& o) const
    {
        if (base != o.base)
            return base < o.base;
        return derived < o.derived;
    }
};

struct Registry {
    std::shared_mutex mutex;
    std::map<PolyKey, PolyEntry> byType;
    std::map<std::pair<std::type_index, std::string>, PolyEntry, std::less<>> byName;
};

Registry& registry()
{
    static Registry r;
    return r;
}

}  // namespace

void registerPoly(std::type_index base, std::type_index derived, PolyEntry entry)
{
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    auto nameKey = std::make_pair(base, entry.name);
    if (auto it = r.byName.find(nameKey); it != r.byName.end()) {
        auto existing = r.byType.find(PolyKey{base, derived});
        if (existing == r.byType.end() || existing->second.name != entry.name) {
            throw std::logic_error("SF::RegisterType: name '" + entry.name + "' already registered for another type");
        }
        return;  // same registration again
    }
    if (auto it = r.byType.find(PolyKey{base, derived}); it != r.byType.end()) {
        throw std::logic_error("SF::RegisterType: type already registered under name '" + it->second.name + "'");
    }
    r.byType.emplace(PolyKey{base, derived}, entry);
    r.byName.emplace(std::move(nameKey), std::move(entry));
}

const PolyEntry* findPolyByType(std::type_index base, std::type_index derived)
{
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.byType.find(PolyKey{base, derived});
    return it == r.byType.end() ? nullptr : &it->second;  // entries are never removed
}

const PolyEntry* findPolyByName(std::type_index base, std::string_view name)
{
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.byName.find(std::make_pair(base, std::string(name)));
    return it == r.byName.end() ? nullptr : &it->second;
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

}  // namespace detail

Archive::Archive(std::string& out) : reading_(false), outStr_(&out)
{}
Archive::Archive(std::vector<std::uint8_t>& out) : reading_(false), outVec_(&out)
{}
Archive::Archive(std::span<const std::uint8_t> in) : reading_(true), in_(in.data()), inSize_(in.size())
{}
Archive::Archive(std::span<const std::byte> in)
    : reading_(true), in_(reinterpret_cast<const std::uint8_t*>(in.data())), inSize_(in.size())
{}
Archive::Archive(const char* data, std::size_t size)
    : reading_(true), in_(reinterpret_cast<const std::uint8_t*>(data)), inSize_(size)
{}

void Archive::Charge(std::size_t bytes)
{
    if (!reading_)
        return;
    const std::size_t budget = inSize_ * kBudgetFactor + kBudgetBase;
    charged_ += bytes;
    if (charged_ > budget) {
        detail::throwMalformed("SF::Archive: decoded values would take more than " + std::to_string(budget) +
                               " bytes of memory");
    }
}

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
    if (size == 0)
        return;
    const char* p = static_cast<const char*>(data);
    if (outStr_) {
        outStr_->append(p, size);
    } else {
        outVec_->insert(outVec_->end(), reinterpret_cast<const std::uint8_t*>(p),
                        reinterpret_cast<const std::uint8_t*>(p) + size);
    }
    written_ += size;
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
    if (count > 0xFFFFFFFFu)
        throw RCF::Exception("SF::Archive: more than 2^32-1 elements", RCF::RcfError_Serialization);
    auto n = static_cast<std::uint32_t>(count);
    integral(n);
}

std::uint32_t Archive::ReadCount()
{
    std::uint32_t n = 0;
    integral(n);
    // Every element takes at least one byte, so a count above the remaining
    // input cannot be right; it is refused before any element is made.
    if (n > Remaining()) {
        detail::throwMalformed("SF::Archive: count " + std::to_string(n) + " exceeds the remaining input (" +
                               std::to_string(Remaining()) + " bytes)");
    }
    return n;
}

bool Archive::presence(bool present)
{
    std::uint8_t flag = present ? 1 : 0;
    integral(flag);
    if (reading_ && flag > 1)
        detail::throwMalformed("SF::Archive: presence flag value " + std::to_string(flag));
    return flag != 0;
}

}  // namespace SF
