#pragma once
// SF: the serialization framework of the remote-call kit.
//
// One SF::Archive object serializes in one direction, fixed at construction:
// writing appends to a std::string or byte vector, reading consumes a byte
// span. Fields are serialized with `ar & field & other;` in both directions,
// so one serialize function lists the fields of a type for both.
//
// Wire forms (all little-endian):
//   bool                       1 byte, 0 or 1 (any other value fails a read)
//   int8..int64, uint8..uint64 fixed width, two's complement
//   double                     8 bytes, IEEE 754 binary64
//   enum                       as its underlying type
//   std::string                uint32 length, then the bytes
//   vector, deque, set, map,
//   unordered_map              uint32 count, then the elements (map: key, value)
//   std::array<T, N>           the N elements, no count
//   std::pair                  first, second
//   std::optional<T>           uint8 presence flag (0/1), then T when present
//   std::shared_ptr<T>, T not polymorphic:
//                              uint8 presence flag, then T when present
//   std::shared_ptr<Base>, Base polymorphic:
//                              uint8 presence flag, then when present the
//                              registered name of the dynamic type (as a
//                              std::string) and that type's fields
//   user type T                its member `void serialize(SF::Archive&)`, or a
//                              free `serialize(SF::Archive&, T&)` found by ADL
//
//   flat sorted map (boost::container::flat_map and alike)
//                              as map; reading sorts rows that arrive out of
//                              order and keeps the last of equal keys
//
// Reading never trusts a length or a count: a length above the remaining
// input fails, a count above the remaining input fails (every element takes at
// least one byte), and any truncation throws RCF::Exception
// (RcfError_Serialization). Containers are reserved from their (validated)
// count and read in place; reading into a container that already holds storage
// reuses it. The memory the decoded values take is counted against a budget
// (see Charge), and records nested in records are limited in depth, so no
// input can make the reader take memory far beyond its size or overflow the
// stack. An unknown polymorphic type name throws RCF::Exception
// (RcfError_UnknownType). Polymorphic objects read are allocated from the
// block pool (BlockPool.h). Reading into a list that already holds values
// reads over the ones that a read sets whole (see readOverwrites), so a
// reused batch of packets of a type that declares kReadSetsEveryField takes
// no new memory: an object held by nothing else whose place in the list now
// holds another type is kept aside and read over at a later place of its
// type (and the objects beyond a list's new end too), and a map read over
// reads its first entries into the nodes it held, whose texts keep their
// storage.
//
// Polymorphic types are registered once per process, at start-up, before use:
//   SF::RegisterType<Remote::TickPacket, Remote::IPacket>("16");
// Lookups (by name when reading, by dynamic type when writing) take no lock
// and cost one hash probe.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/container/container_fwd.hpp>

#include "Platform/Rpc/BlockPool.h"
#include "Platform/Rpc/Exception.h"

namespace SF {

class Archive;

namespace detail {

template <class T>
concept HasMemberSerialize = requires(T& t, Archive& ar)
{
    t.serialize(ar);
};

template <class T>
concept HasFreeSerialize = requires(T& t, Archive& ar)
{
    serialize(ar, t);
};

// A sorted vector of key/value pairs that hands out and takes back its
// underlying sequence (boost::container::flat_map and alike).
template <class T>
concept FlatMapLike = requires(T& t)
{
    typename T::key_type;
    typename T::mapped_type;
    typename T::sequence_type;
    t.extract_sequence();
    t.nth(0);
};

// A std::shared_ptr to a polymorphic base.
template <class T>
concept PolymorphicPointer = requires
{
    typename T::element_type;
}
&&std::is_same_v<T, std::shared_ptr<typename T::element_type>>&& std::is_polymorphic_v<typename T::element_type>;

// One polymorphic type registered under a base.
struct PolyEntry {
    std::string name;
    const std::type_info* type = nullptr;  // the derived type
    std::size_t size = 0;  // sizeof the derived type, charged when one is read
    std::shared_ptr<void> (*create)() = nullptr;  // a new Derived, void-typed
    // Serializes the object; the pointer is a Derived* (void-typed).
    void (*serialize)(Archive&, void*) = nullptr;
    // Converts a Derived* (void-typed) to Base* (void-typed).
    void* (*toBase)(void*) = nullptr;
    // Converts a Base* (void-typed) to Derived* (void-typed).
    void* (*fromBase)(void*) = nullptr;
    // A read sets every field: an object held by nothing else can be read over.
    bool readOver = false;
};

// The types registered under one base. A table is never changed once
// published: a registration publishes a new one in the base's slot, and old
// tables and entries live until the process ends, so readers take no lock.
class PolyTable;
using PolySlot = std::atomic<const PolyTable*>;

// The slot of a base, made on first use; its address never changes.
PolySlot& polySlot(std::type_index base);
// Registers entry under base. Re-registering the same type under the same
// name is harmless; a name taken by another type, or a type registered under
// another name, throws std::logic_error.
void registerPoly(std::type_index base, PolyEntry entry);
// The entry of a dynamic type, or nullptr. table may be null.
const PolyEntry* findPolyByType(const PolyTable* table, const std::type_info& derived) noexcept;
// The entry of a name, or nullptr. table may be null.
const PolyEntry* findPolyByName(const PolyTable* table, std::string_view name) noexcept;

template <class Base>
const PolyTable* polyTable() noexcept
{
    static PolySlot& slot = polySlot(std::type_index(typeid(Base)));
    return slot.load(std::memory_order_acquire);
}

// True when reading a value of type T sets all of it, whatever it held
// before, so that a value can be read over in place: numbers, texts,
// containers, optionals, pointers, and records that declare
// `static constexpr bool kReadSetsEveryField = true;` (their serialize reads
// every field on every read).
template <class T>
constexpr bool readOverwrites();

[[noreturn]] void throwTruncated(std::size_t wanted, std::size_t remaining);
[[noreturn]] void throwMalformed(const std::string& what);
[[noreturn]] void throwOverBudget(std::size_t budget);
[[noreturn]] void throwTooDeep();
[[noreturn]] void throwUnknownType(std::string_view name);
[[noreturn]] void throwUnregisteredType(const std::type_info& type);

}  // namespace detail

// Decoded objects kept aside for later reads to read over: objects held by
// nothing else, of types that a read sets whole, that a read displaced (their
// place in a list now holds another type, or the list got shorter). An archive
// keeps its own for the length of its read; a reader that decodes message
// after message (a stream of batches of packets) lends the archives one store,
// which serves the next batch with what the last left over: what a read that
// keeps or takes objects leaves serves the next such read, and what that one
// does not take is then released, so that objects from many reads back (with
// their texts) are not held for ever. At most kMaxObjects are kept; beyond,
// an object is released as before. Not thread-safe: one reader at a time.
class ReadSpares {
public:
    static constexpr std::size_t kMaxObjects = 4096;

    ReadSpares() = default;
    ReadSpares(const ReadSpares&) = delete;
    ReadSpares& operator=(const ReadSpares&) = delete;

    // The objects kept now.
    std::size_t Size() const noexcept { return count_; }

private:
    friend class Archive;
    // Keeps the object (void-typed, of the type of entry); false when full.
    bool Keep(const detail::PolyEntry* entry, std::shared_ptr<void>& object);
    // An object of the type of entry, or null.
    std::shared_ptr<void> Take(const detail::PolyEntry* entry);
    // A read begins.
    void BeginRead() noexcept { begun_ = true; }
    // The first keep or take of a read: what the last such read found and
    // did not take is released.
    void Age();

    // An object and the read that kept it.
    struct Spare {
        std::shared_ptr<void> object;
        std::uint64_t read;
    };
    // A batch holds a few types: a short list of lists, each in the order
    // kept.
    struct Kept {
        const detail::PolyEntry* entry;
        std::vector<Spare> objects;
    };
    std::vector<Kept> kept_;
    std::size_t count_ = 0;
    std::uint64_t read_ = 0;
    bool begun_ = false;
};

class Archive {
public:
    // Writing: appends to out. out must outlive the archive.
    explicit Archive(std::string& out);
    explicit Archive(std::vector<std::uint8_t>& out);
    // Reading: consumes the bytes, which must outlive the archive.
    explicit Archive(std::span<const std::uint8_t> in);
    explicit Archive(std::span<const std::byte> in);
    Archive(const char* data, std::size_t size);

    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool IsReading() const noexcept { return reading_; }
    bool IsWriting() const noexcept { return !reading_; }

    // Reading: the store that the objects this read displaces go to and
    // that it reads over before making new ones, instead of the archive's
    // own; it must outlive the archive.
    void UseSpares(ReadSpares& spares) noexcept
    {
        spares.BeginRead();
        spares_ = &spares;
    }

    // Reading: bytes not yet consumed.
    std::size_t Remaining() const noexcept { return reading_ ? inSize_ - inPos_ : 0; }
    // Reading: bytes consumed; writing: bytes written by this archive.
    std::size_t Position() const noexcept { return reading_ ? inPos_ : written_; }
    // Reading: throws RCF::Exception unless every byte has been consumed.
    void ExpectEnd() const;

    // Serializes one field in the archive's direction. For writing, const
    // values and temporaries are accepted; reading needs a modifiable lvalue.
    template <class T>
    [[gnu::always_inline]] Archive& operator&(T&& value)
    {
        using U = std::remove_cvref_t<T>;
        if constexpr (std::is_const_v<std::remove_reference_t<T>> || !std::is_lvalue_reference_v<T>) {
            if (reading_)
                detail::throwMalformed("SF::Archive: reading into a constant or temporary");
        }
        field(const_cast<U&>(static_cast<const U&>(value)));
        return *this;
    }

    // Raw access for types with their own fixed wire form.
    void WriteBytes(const void* data, std::size_t size);
    void ReadBytes(void* data, std::size_t size);
    // Length-prefixed counts, bounded by the remaining input on read.
    void WriteCount(std::size_t count);
    std::uint32_t ReadCount()
    {
        const auto n = readFixed<std::uint32_t>();
        // Every element takes at least one byte, so a count above the remaining
        // input cannot be right; it is refused before any element is made.
        if (n > inSize_ - inPos_)
            throwCountTooLarge(n);
        return n;
    }

    // Reading: counts memory about to be taken for decoded values against the
    // archive's budget, so that no input can make the reader take memory far
    // beyond its own size: kBudgetFactor times the input plus kBudgetBase, and
    // never more than kBudgetCeiling. Throws RCF::Exception when the budget is
    // spent. Writing: does nothing.
    void Charge(std::size_t bytes)
    {
        if (bytes > budget_ - charged_)
            detail::throwOverBudget(budget_);
        charged_ += bytes;
    }
    // Reading: the bytes charged so far.
    std::size_t Charged() const noexcept { return charged_; }
    static constexpr std::size_t kBudgetFactor = 8;
    static constexpr std::size_t kBudgetBase = 16u << 20;
    static constexpr std::size_t kBudgetCeiling = 256u << 20;
    // What one heap block costs beyond its bytes, one node of a tree or hash
    // container beyond its value, and one shared object beyond the object.
    static constexpr std::size_t kHeapOverhead = 16;
    static constexpr std::size_t kNodeOverhead = 48;
    static constexpr std::size_t kSharedOverhead = 32;
    // Reading: the storage a text read over keeps when the text read needs
    // less than half of it.
    static constexpr std::size_t kKeptTextBytes = 4096;

    // The deepest nesting of polymorphic objects in either direction.
    static constexpr int kMaxPolymorphicDepth = 64;
    // The deepest nesting of containers and pointers in either direction. A
    // record can only contain itself through one of them, so every record that
    // contains itself ends here at the latest, polymorphic or not.
    static constexpr int kMaxNestingDepth = 64;

private:
    template <class T>
    void serializeValue(T& v);
    // One value: fixed-width ones inline, everything else through serializeValue.
    template <class T>
    [[gnu::always_inline]] void field(T& v)
    {
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            scalar(v);
        else
            serializeValue(v);
    }

    // Fixed-width values (flags, integers, enumerations, doubles): always
    // inline, so a field read is a bounds check and a load.
    template <class T>
    [[gnu::always_inline]] void scalar(T& v)
    {
        if constexpr (std::is_same_v<T, bool>) {
            if (reading_) {
                const auto b = readFixed<std::uint8_t>();
                if (b > 1)
                    throwBadFlag("flag", b);
                v = b != 0;
            } else {
                writeFixed<std::uint8_t>(v ? 1 : 0);
            }
        } else if constexpr (std::is_integral_v<T>) {
            integral(v);
        } else if constexpr (std::is_enum_v<T>) {
            auto u = static_cast<std::underlying_type_t<T>>(v);
            integral(u);
            if (reading_)
                v = static_cast<T>(u);
        } else {
            static_assert(std::is_same_v<T, double>, "SF::Archive: no wire form for this floating-point type");
            std::uint64_t u = 0;
            if (!reading_)
                std::memcpy(&u, &v, sizeof u);
            integral(u);
            if (reading_)
                std::memcpy(&v, &u, sizeof u);
        }
    }

    // Fixed-width little-endian values.
    template <class T>
    [[gnu::always_inline]] T readFixed()
    {
        if (inSize_ - inPos_ < sizeof(T))
            detail::throwTruncated(sizeof(T), inSize_ - inPos_);
        T v;
        std::memcpy(&v, in_ + inPos_, sizeof(T));
        inPos_ += sizeof(T);
        if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1)
            v = swapBytes(v);
        return v;
    }
    template <class T>
    [[gnu::always_inline]] void writeFixed(T v)
    {
        if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1)
            v = swapBytes(v);
        append(&v, sizeof(T));
    }
    template <class T>
    static T swapBytes(T v) noexcept
    {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        std::reverse(b, b + sizeof(T));
        std::memcpy(&v, b, sizeof(T));
        return v;
    }
    template <class T>
    [[gnu::always_inline]] void integral(T& v)
    {
        if (reading_)
            v = readFixed<T>();
        else
            writeFixed(v);
    }
    [[gnu::always_inline]] void append(const void* data, std::size_t size)
    {
        if (outStr_)
            outStr_->append(static_cast<const char*>(data), size);
        else
            outVec_->insert(outVec_->end(), static_cast<const std::uint8_t*>(data),
                            static_cast<const std::uint8_t*>(data) + size);
        written_ += size;
    }
    // Reading: a length-prefixed text as a view into the input.
    std::string_view readText()
    {
        const auto n = readFixed<std::uint32_t>();
        if (n > inSize_ - inPos_)
            detail::throwTruncated(n, inSize_ - inPos_);
        std::string_view text(reinterpret_cast<const char*>(in_ + inPos_), n);
        inPos_ += n;
        return text;
    }
    void writeText(std::string_view text)
    {
        WriteCount(text.size());
        append(text.data(), text.size());
    }
    [[noreturn]] void throwCountTooLarge(std::uint32_t n) const;

    // Counts one level of nesting for as long as it lives.
    class NestingScope {
    public:
        explicit NestingScope(int& depth, int limit) : depth_(depth)
        {
            if (depth_ >= limit)
                detail::throwTooDeep();
            ++depth_;
        }
        ~NestingScope() { --depth_; }
        NestingScope(const NestingScope&) = delete;
        NestingScope& operator=(const NestingScope&) = delete;

    private:
        int& depth_;
    };

    template <class C>
    void sequence(C& c)
    {
        using E = typename C::value_type;
        if (reading_) {
            const std::uint32_t n = ReadCount();
            if constexpr (!std::is_same_v<E, bool> && detail::readOverwrites<E>()) {
                // Every element read is whole whatever it held before: the
                // elements there are read over, keeping their storage (a
                // reused batch keeps its packets).
                if (n < c.size()) {
                    if constexpr (detail::PolymorphicPointer<E>) {
                        // The objects beyond the new end may serve the
                        // elements read.
                        for (std::size_t i = n; i < c.size(); ++i)
                            keepSpare(c[i]);
                    }
                    c.resize(n);
                }
                if (n == 0)
                    return;
                Charge(n * sizeof(E) + kHeapOverhead);
                if constexpr (requires { c.reserve(n); })
                    c.reserve(n);
                const std::size_t kept = c.size();
                for (std::size_t i = 0; i < kept; ++i)
                    field(c[i]);
                for (std::size_t i = kept; i < n; ++i)
                    field(c.emplace_back());
                return;
            }
            c.clear();
            if (n == 0)
                return;
            Charge(n * sizeof(E) + kHeapOverhead);
            if constexpr (requires { c.reserve(n); })
                c.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                if constexpr (std::is_same_v<E, bool>) {
                    bool b = false;
                    field(b);
                    c.push_back(b);
                } else {
                    field(c.emplace_back());
                }
            }
        } else {
            WriteCount(c.size());
            for (auto&& e : c) {
                if constexpr (std::is_same_v<E, bool>) {
                    bool b = e;  // std::vector<bool> hands out proxies
                    field(b);
                } else {
                    field(e);
                }
            }
        }
    }

    template <class C>
    void setLike(C& c)
    {
        using E = typename C::value_type;
        if (reading_) {
            const std::uint32_t n = ReadCount();
            c.clear();
            Charge(n * (sizeof(E) + kNodeOverhead));
            for (std::uint32_t i = 0; i < n; ++i) {
                E e{};
                field(e);
                c.emplace_hint(c.end(), std::move(e));  // constant time for sorted input
            }
        } else {
            WriteCount(c.size());
            for (auto& e : c)
                field(const_cast<E&>(e));
        }
    }

    template <class C>
    void mapLike(C& c)
    {
        using K = typename C::key_type;
        using M = typename C::mapped_type;
        if (reading_) {
            const std::uint32_t n = ReadCount();
            // The first entries are read into the nodes the map holds when a
            // read sets keys and values whole: no node is freed and made
            // again, and their texts keep their storage.
            constexpr std::size_t kReusedNodes =
                detail::readOverwrites<std::remove_const_t<K>>() && detail::readOverwrites<M>() ? 32 : 0;
            std::array<typename C::node_type, kReusedNodes> nodes;
            std::size_t held = 0;
            while (held < kReusedNodes && held < n && !c.empty())
                nodes[held++] = c.extract(c.begin());
            c.clear();
            Charge(n * (sizeof(typename C::value_type) + kNodeOverhead));
            if constexpr (requires { c.reserve(n); })
                c.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                if (i < held) {
                    typename C::node_type& node = nodes[i];
                    field(node.key());
                    field(node.mapped());
                    // Not the insert with a hint: a node whose key is there
                    // already comes back only from this one.
                    auto placed = c.insert(std::move(node));
                    if (!placed.inserted)
                        placed.position->second = std::move(placed.node.mapped());  // the last of equal keys wins
                    continue;
                }
                K k{};
                M m{};
                field(k);
                field(m);
                c.insert_or_assign(c.end(), std::move(k), std::move(m));  // the last of equal keys wins
            }
        } else {
            WriteCount(c.size());
            for (auto& [k, m] : c) {
                field(const_cast<K&>(k));
                field(m);
            }
        }
    }

    template <class C>
    void flatMap(C& c)
    {
        using K = typename C::key_type;
        if (reading_) {
            const std::uint32_t n = ReadCount();
            Charge(n * sizeof(typename C::value_type) + kHeapOverhead);
            c.clear();
            typename C::sequence_type rows = c.extract_sequence();  // keeps its storage
            rows.reserve(n);
            const auto less = c.key_comp();
            bool ordered = true;
            for (std::uint32_t i = 0; i < n; ++i) {
                auto& row = rows.emplace_back();
                field(row.first);
                field(row.second);
                if (i > 0 && !less(rows[i - 1].first, row.first))
                    ordered = false;
            }
            if (!ordered) {
                // Out of order or repeated keys: sort, keeping the last row of
                // each key as a map read does.
                std::stable_sort(rows.begin(), rows.end(),
                                 [&](const auto& a, const auto& b) { return less(a.first, b.first); });
                std::size_t kept = 0;
                for (std::size_t r = 0; r < rows.size(); ++r) {
                    if (r + 1 < rows.size() && !less(rows[r].first, rows[r + 1].first))
                        continue;
                    if (kept != r)
                        rows[kept] = std::move(rows[r]);
                    ++kept;
                }
                rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
            }
            c.adopt_sequence(boost::container::ordered_unique_range, std::move(rows));
        } else {
            WriteCount(c.size());
            for (auto& row : c) {
                field(const_cast<K&>(row.first));
                field(row.second);
            }
        }
    }

    bool presence(bool present)
    {
        std::uint8_t flag = present ? 1 : 0;
        integral(flag);
        if (flag > 1)
            throwBadFlag("presence flag", flag);
        return flag != 0;
    }
    [[noreturn]] void throwBadFlag(const char* what, std::uint8_t value) const;

    template <class Base>
    void polymorphic(std::shared_ptr<Base>& p);
    // Reading: keeps p's object aside when nothing else holds it and a read
    // sets its type whole (p is then empty), for a later element of its type.
    template <class Base>
    void keepSpare(std::shared_ptr<Base>& p);

    // The objects kept aside: the archive's own, or a store lent to it.
    ReadSpares ownSpares_;
    ReadSpares* spares_ = &ownSpares_;

    bool reading_;
    std::string* outStr_ = nullptr;
    std::vector<std::uint8_t>* outVec_ = nullptr;
    std::size_t written_ = 0;
    const std::uint8_t* in_ = nullptr;
    std::size_t inSize_ = 0;
    std::size_t inPos_ = 0;
    int polyDepth_ = 0;
    int depth_ = 0;  // containers and pointers being read or written
    std::size_t charged_ = 0;
    std::size_t budget_ = std::numeric_limits<std::size_t>::max();
    // The last polymorphic type read: a stream of one packet type finds its
    // entry without a hash probe.
    const detail::PolyTable* lastTable_ = nullptr;
    const detail::PolyEntry* lastEntry_ = nullptr;
};

namespace detail {
template <class T>
struct IsVectorLike : std::false_type {};
template <class T, class A>
struct IsVectorLike<std::vector<T, A>> : std::true_type {};
template <class T, class A>
struct IsVectorLike<std::deque<T, A>> : std::true_type {};
template <class T>
struct IsSet : std::false_type {};
template <class T, class C, class A>
struct IsSet<std::set<T, C, A>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsStdArray : std::false_type {};
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};
template <class T>
inline constexpr bool AlwaysFalse = false;

template <class T>
constexpr bool readOverwrites()
{
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string>)
        return true;
    else if constexpr (IsVectorLike<T>::value || IsSet<T>::value || IsMap<T>::value || FlatMapLike<T> ||
                       IsOptional<T>::value || IsSharedPtr<T>::value)
        return true;
    else if constexpr (IsPair<T>::value)
        return readOverwrites<std::remove_const_t<typename T::first_type>>() &&
            readOverwrites<typename T::second_type>();
    else if constexpr (IsStdArray<T>::value)
        return readOverwrites<typename T::value_type>();
    else if constexpr (requires { T::kReadSetsEveryField; })
        return T::kReadSetsEveryField;
    else
        return false;
}
}  // namespace detail

template <class T>
void Archive::serializeValue(T& v)
{
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        scalar(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (reading_) {
            const std::string_view text = readText();
            if (v.capacity() > kKeptTextBytes && v.capacity() / 2 > text.size()) {
                // A text read over one far longer gives its storage back: a
                // reused object holds what its latest text needs, not the
                // longest text it was ever sent.
                Charge(text.size() + 1 + kHeapOverhead);
                std::string(text).swap(v);
            } else {
                if (text.size() > v.capacity())  // a text beyond the string's own storage
                    Charge(text.size() + 1 + kHeapOverhead);
                v.assign(text);
            }
        } else {
            writeText(v);
        }
    } else if constexpr (detail::IsVectorLike<T>::value) {
        NestingScope nesting(depth_, kMaxNestingDepth);
        sequence(v);
    } else if constexpr (detail::IsSet<T>::value) {
        NestingScope nesting(depth_, kMaxNestingDepth);
        setLike(v);
    } else if constexpr (detail::IsMap<T>::value) {
        NestingScope nesting(depth_, kMaxNestingDepth);
        mapLike(v);
    } else if constexpr (detail::FlatMapLike<T>) {
        NestingScope nesting(depth_, kMaxNestingDepth);
        flatMap(v);
    } else if constexpr (detail::IsStdArray<T>::value) {
        if constexpr (std::is_same_v<typename T::value_type, std::uint8_t>) {
            if (reading_) {
                if (inSize_ - inPos_ < v.size())
                    detail::throwTruncated(v.size(), inSize_ - inPos_);
                std::memcpy(v.data(), in_ + inPos_, v.size());
                inPos_ += v.size();
            } else {
                append(v.data(), v.size());
            }
        } else {
            for (auto& e : v)
                field(e);
        }
    } else if constexpr (detail::IsPair<T>::value) {
        field(const_cast<std::remove_const_t<typename T::first_type>&>(v.first));
        field(v.second);
    } else if constexpr (detail::IsOptional<T>::value) {
        if (presence(v.has_value())) {
            if (reading_)
                v.emplace();
            field(*v);
        } else if (reading_) {
            v.reset();
        }
    } else if constexpr (detail::IsSharedPtr<T>::value) {
        using E = typename T::element_type;
        if constexpr (std::is_polymorphic_v<E>) {
            polymorphic(v);
        } else {
            if (presence(v != nullptr)) {
                NestingScope nesting(depth_, kMaxNestingDepth);
                if (reading_) {
                    Charge(sizeof(E) + kSharedOverhead);
                    v = std::make_shared<E>();
                }
                field(*v);
            } else if (reading_) {
                v.reset();
            }
        }
    } else if constexpr (detail::HasMemberSerialize<T>) {
        v.serialize(*this);
    } else if constexpr (detail::HasFreeSerialize<T>) {
        serialize(*this, v);
    } else {
        static_assert(detail::AlwaysFalse<T>, "SF::Archive: no serialize function for this type");
    }
}

template <class Base>
void Archive::polymorphic(std::shared_ptr<Base>& p)
{
    const detail::PolyTable* table = detail::polyTable<Base>();
    if (reading_) {
        if (!presence(false)) {
            p.reset();
            return;
        }
        const std::string_view name = readText();
        const detail::PolyEntry* e = lastEntry_;
        if (table != lastTable_ || !e || e->name != name) {
            e = detail::findPolyByName(table, name);
            if (!e)
                detail::throwUnknownType(name);
            lastTable_ = table;
            lastEntry_ = e;
        }
        NestingScope nesting(polyDepth_, kMaxPolymorphicDepth);
        if (p.use_count() == 1) {
            if (e->readOver && typeid(*p) == *e->type) {
                // Held by this pointer alone, of the type read, and read
                // whole: read over it in place, keeping its storage.
                e->serialize(*this, e->fromBase(static_cast<void*>(p.get())));
                return;
            }
            keepSpare(p);
        }
        std::shared_ptr<void> obj = e->readOver ? spares_->Take(e) : nullptr;
        if (!obj) {
            Charge(e->size + kSharedOverhead);
            obj = e->create();
        }
        e->serialize(*this, obj.get());
        Base* base = static_cast<Base*>(e->toBase(obj.get()));
        p = std::shared_ptr<Base>(std::move(obj), base);
    } else {
        if (!presence(p != nullptr))
            return;
        // Counted as on reading: a chain the peer would refuse, or an object
        // that reaches itself, fails here instead of overflowing the stack.
        NestingScope nesting(polyDepth_, kMaxPolymorphicDepth);
        Base& ref = *p;
        const detail::PolyEntry* e = detail::findPolyByType(table, typeid(ref));
        if (!e)
            detail::throwUnregisteredType(typeid(ref));
        writeText(e->name);
        e->serialize(*this, e->fromBase(static_cast<void*>(&ref)));
    }
}

template <class Base>
void Archive::keepSpare(std::shared_ptr<Base>& p)
{
    if (!p || p.use_count() != 1)
        return;
    const detail::PolyEntry* e = detail::findPolyByType(detail::polyTable<Base>(), typeid(*p));
    if (!e || !e->readOver)
        return;
    void* derived = e->fromBase(static_cast<void*>(p.get()));
    std::shared_ptr<void> object(p, derived);
    if (spares_->Keep(e, object))
        p.reset();
}

// Registers Derived as a polymorphic type behind Base, travelling under name.
// Idempotent for the same (Derived, Base, name); thread-safe. Meant for
// start-up: every registration copies the base's table.
template <class Derived, class Base>
void RegisterType(const std::string& name)
{
    static_assert(std::is_base_of_v<Base, Derived>, "SF::RegisterType: Derived must derive from Base");
    static_assert(std::is_polymorphic_v<Base>, "SF::RegisterType: Base must be polymorphic");
    static_assert(std::is_default_constructible_v<Derived>, "SF::RegisterType: Derived must be default-constructible");
    detail::PolyEntry e;
    e.name = name;
    e.type = &typeid(Derived);
    // The object and its counts share one block of the pool.
    e.size = BlockPool::BlockSize(sizeof(Derived) + Archive::kSharedOverhead) - Archive::kSharedOverhead;
    e.create = [] { return std::static_pointer_cast<void>(std::allocate_shared<Derived>(PoolAllocator<Derived>())); };
    e.serialize = [](Archive& ar, void* p) { ar&* static_cast<Derived*>(p); };
    e.toBase = [](void* p) -> void* { return static_cast<Base*>(static_cast<Derived*>(p)); };
    e.fromBase = [](void* p) -> void* { return static_cast<Derived*>(static_cast<Base*>(p)); };
    e.readOver = detail::readOverwrites<Derived>();
    detail::registerPoly(std::type_index(typeid(Base)), std::move(e));
}

// Convenience: the bytes of one value, and a value from bytes (the whole
// input must be consumed).
template <class T>
std::string ToBytes(const T& value)
{
    std::string out;
    Archive ar(out);
    ar& value;
    return out;
}

template <class T>
void FromBytes(std::string_view bytes, T& value)
{
    Archive ar(bytes.data(), bytes.size());
    ar& value;
    ar.ExpectEnd();
}

}  // namespace SF
