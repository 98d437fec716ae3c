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
// Reading never trusts a length or a count: a length above the remaining
// input fails, a count above the remaining input fails (every element takes at
// least one byte), containers grow as elements arrive, and any truncation
// throws RCF::Exception (RcfError_Serialization). An unknown polymorphic type
// name throws RCF::Exception (RcfError_UnknownType). Polymorphic nesting is
// limited in depth.
//
// Polymorphic types are registered once per process, before use:
//   SF::RegisterType<Remote::TickPacket, Remote::IPacket>("16");
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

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

// The polymorphic type registry, keyed by the base type.
struct PolyEntry {
    std::string name;
    std::function<std::shared_ptr<void>()> create;  // returns a Derived* as shared_ptr<void>
    // Serializes the object; the pointer is a Derived* (void-typed).
    void (*serialize)(Archive&, void*) = nullptr;
    // Converts a Derived* (void-typed) to Base* (void-typed).
    void* (*toBase)(void*) = nullptr;
    // Converts a Base* (void-typed) to Derived* (void-typed).
    void* (*fromBase)(void*) = nullptr;
};

// Registers entry for (base, derived). Re-registering the same pair is
// harmless; registering a name twice for one base with a different type
// throws std::logic_error.
void registerPoly(std::type_index base, std::type_index derived, PolyEntry entry);
// The entry of a dynamic type under a base, or nullptr.
const PolyEntry* findPolyByType(std::type_index base, std::type_index derived);
// The entry of a name under a base, or nullptr.
const PolyEntry* findPolyByName(std::type_index base, std::string_view name);

[[noreturn]] void throwTruncated(std::size_t wanted, std::size_t remaining);
[[noreturn]] void throwMalformed(const std::string& what);

}  // namespace detail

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

    // Reading: bytes not yet consumed.
    std::size_t Remaining() const noexcept { return reading_ ? inSize_ - inPos_ : 0; }
    // Reading: bytes consumed; writing: bytes written by this archive.
    std::size_t Position() const noexcept { return reading_ ? inPos_ : written_; }
    // Reading: throws RCF::Exception unless every byte has been consumed.
    void ExpectEnd() const;

    // Serializes one field in the archive's direction. For writing, const
    // values and temporaries are accepted; reading needs a modifiable lvalue.
    template <class T>
    Archive& operator&(T&& value)
    {
        using U = std::remove_cvref_t<T>;
        if constexpr (std::is_const_v<std::remove_reference_t<T>> || !std::is_lvalue_reference_v<T>) {
            if (reading_)
                detail::throwMalformed("SF::Archive: reading into a constant or temporary");
        }
        serializeValue(const_cast<U&>(static_cast<const U&>(value)));
        return *this;
    }

    // Raw access for types with their own fixed wire form.
    void WriteBytes(const void* data, std::size_t size);
    void ReadBytes(void* data, std::size_t size);
    // Length-prefixed counts, bounded by the remaining input on read.
    void WriteCount(std::size_t count);
    std::uint32_t ReadCount();

    // Reading: counts memory about to be taken for decoded values against the
    // archive's budget (kBudgetFactor times the input plus kBudgetBase), so a
    // hostile frame of tiny elements cannot make the reader allocate many
    // times its own size. Throws RCF::Exception when the budget is spent.
    void Charge(std::size_t bytes);
    static constexpr std::size_t kBudgetFactor = 16;
    static constexpr std::size_t kBudgetBase = 64u << 20;
    static constexpr std::size_t kNodeOverhead = 32;

private:
    template <class T>
    void serializeValue(T& v);

    template <class T>
    void integral(T& v)
    {
        using UT = std::make_unsigned_t<T>;
        std::uint8_t buf[sizeof(T)];
        if (reading_) {
            ReadBytes(buf, sizeof(T));
            UT u = 0;
            for (std::size_t i = 0; i < sizeof(T); ++i)
                u |= static_cast<UT>(static_cast<UT>(buf[i]) << (8 * i));
            v = static_cast<T>(u);
        } else {
            UT u = static_cast<UT>(v);
            for (std::size_t i = 0; i < sizeof(T); ++i)
                buf[i] = static_cast<std::uint8_t>(u >> (8 * i));
            WriteBytes(buf, sizeof(T));
        }
    }

    template <class C>
    void sequence(C& c)
    {
        if (reading_) {
            std::uint32_t n = ReadCount();
            c.clear();
            for (std::uint32_t i = 0; i < n; ++i) {
                Charge(sizeof(typename C::value_type));
                typename C::value_type e{};
                serializeValue(e);
                c.push_back(std::move(e));
            }
        } else {
            WriteCount(c.size());
            for (auto&& e : c) {
                if constexpr (std::is_same_v<typename C::value_type, bool>) {
                    bool b = e;  // std::vector<bool> hands out proxies
                    serializeValue(b);
                } else {
                    serializeValue(e);
                }
            }
        }
    }

    template <class C>
    void setLike(C& c)
    {
        if (reading_) {
            std::uint32_t n = ReadCount();
            c.clear();
            for (std::uint32_t i = 0; i < n; ++i) {
                Charge(sizeof(typename C::value_type) + kNodeOverhead);
                typename C::value_type e{};
                serializeValue(e);
                c.insert(std::move(e));
            }
        } else {
            WriteCount(c.size());
            for (auto& e : c)
                serializeValue(const_cast<typename C::value_type&>(e));
        }
    }

    template <class C>
    void mapLike(C& c)
    {
        if (reading_) {
            std::uint32_t n = ReadCount();
            c.clear();
            for (std::uint32_t i = 0; i < n; ++i) {
                Charge(sizeof(typename C::key_type) + sizeof(typename C::mapped_type) + kNodeOverhead);
                typename C::key_type k{};
                typename C::mapped_type m{};
                serializeValue(k);
                serializeValue(m);
                c.insert_or_assign(std::move(k), std::move(m));
            }
        } else {
            WriteCount(c.size());
            for (auto& [k, m] : c) {
                serializeValue(const_cast<typename C::key_type&>(k));
                serializeValue(m);
            }
        }
    }

    bool presence(bool present);

    template <class Base>
    void polymorphic(std::shared_ptr<Base>& p);

    bool reading_;
    std::string* outStr_ = nullptr;
    std::vector<std::uint8_t>* outVec_ = nullptr;
    std::size_t written_ = 0;
    const std::uint8_t* in_ = nullptr;
    std::size_t inSize_ = 0;
    std::size_t inPos_ = 0;
    int polyDepth_ = 0;
    std::size_t charged_ = 0;

public:
    // The deepest nesting of polymorphic objects a read accepts.
    static constexpr int kMaxPolymorphicDepth = 64;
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
}  // namespace detail

template <class T>
void Archive::serializeValue(T& v)
{
    if constexpr (std::is_same_v<T, bool>) {
        std::uint8_t b = v ? 1 : 0;
        integral(b);
        if (reading_) {
            if (b > 1)
                detail::throwMalformed("SF::Archive: flag value " + std::to_string(b));
            v = b != 0;
        }
    } else if constexpr (std::is_integral_v<T>) {
        integral(v);
    } else if constexpr (std::is_enum_v<T>) {
        auto u = static_cast<std::underlying_type_t<T>>(v);
        serializeValue(u);
        if (reading_)
            v = static_cast<T>(u);
    } else if constexpr (std::is_same_v<T, double>) {
        std::uint64_t u = 0;
        if (!reading_)
            std::memcpy(&u, &v, sizeof u);
        integral(u);
        if (reading_)
            std::memcpy(&v, &u, sizeof u);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (reading_) {
            std::uint32_t n = 0;
            integral(n);
            if (n > Remaining())
                detail::throwTruncated(n, Remaining());
            Charge(n);
            v.assign(reinterpret_cast<const char*>(in_ + inPos_), n);
            inPos_ += n;
        } else {
            WriteCount(v.size());
            WriteBytes(v.data(), v.size());
        }
    } else if constexpr (detail::IsVectorLike<T>::value) {
        sequence(v);
    } else if constexpr (detail::IsSet<T>::value) {
        setLike(v);
    } else if constexpr (detail::IsMap<T>::value) {
        mapLike(v);
    } else if constexpr (detail::IsStdArray<T>::value) {
        for (auto& e : v)
            serializeValue(e);
    } else if constexpr (detail::IsPair<T>::value) {
        serializeValue(const_cast<std::remove_const_t<typename T::first_type>&>(v.first));
        serializeValue(v.second);
    } else if constexpr (detail::IsOptional<T>::value) {
        if (presence(v.has_value())) {
            if (reading_)
                v.emplace();
            serializeValue(*v);
        } else if (reading_) {
            v.reset();
        }
    } else if constexpr (detail::IsSharedPtr<T>::value) {
        using E = typename T::element_type;
        if constexpr (std::is_polymorphic_v<E>) {
            polymorphic(v);
        } else {
            if (presence(v != nullptr)) {
                if (reading_)
                    v = std::make_shared<E>();
                serializeValue(*v);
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
    const std::type_index base(typeid(Base));
    if (reading_) {
        if (!presence(false)) {
            p.reset();
            return;
        }
        std::string name;
        serializeValue(name);
        const detail::PolyEntry* e = detail::findPolyByName(base, name);
        if (!e)
            throw RCF::Exception("SF::Archive: unknown type name '" + name + "'", RCF::RcfError_UnknownType);
        if (polyDepth_ >= kMaxPolymorphicDepth)
            detail::throwMalformed("SF::Archive: polymorphic nesting too deep");
        Charge(kNodeOverhead * 4);
        std::shared_ptr<void> obj = e->create();
        ++polyDepth_;
        try {
            e->serialize(*this, obj.get());
        } catch (...) {
            --polyDepth_;
            throw;
        }
        --polyDepth_;
        p = std::shared_ptr<Base>(obj, static_cast<Base*>(e->toBase(obj.get())));
    } else {
        if (!presence(p != nullptr))
            return;
        Base& ref = *p;
        const detail::PolyEntry* e = detail::findPolyByType(base, std::type_index(typeid(ref)));
        if (!e) {
            throw RCF::Exception(std::string("SF::Archive: type not registered: ") + typeid(ref).name(),
                                 RCF::RcfError_UnregisteredType);
        }
        std::string name = e->name;
        serializeValue(name);
        e->serialize(*this, e->fromBase(static_cast<void*>(&ref)));
    }
}

// Registers Derived as a polymorphic type behind Base, travelling under name.
// Idempotent for the same (Derived, Base, name); thread-safe.
template <class Derived, class Base>
void RegisterType(const std::string& name)
{
    static_assert(std::is_base_of_v<Base, Derived>, "SF::RegisterType: Derived must derive from Base");
    static_assert(std::is_polymorphic_v<Base>, "SF::RegisterType: Base must be polymorphic");
    static_assert(std::is_default_constructible_v<Derived>, "SF::RegisterType: Derived must be default-constructible");
    detail::PolyEntry e;
    e.name = name;
    e.create = [] { return std::static_pointer_cast<void>(std::make_shared<Derived>()); };
    e.serialize = [](Archive& ar, void* p) { ar&* static_cast<Derived*>(p); };
    e.toBase = [](void* p) -> void* { return static_cast<Base*>(static_cast<Derived*>(p)); };
    e.fromBase = [](void* p) -> void* { return static_cast<Derived*>(static_cast<Base*>(p)); };
    detail::registerPoly(std::type_index(typeid(Base)), std::type_index(typeid(Derived)), std::move(e));
}

// Convenience: the bytes of one value, and a value from bytes (the whole
// input must be consumed).
template <class T>
std::string ToBytes(const T& value)
{
    std::string out;
    Archive ar(out);
    ar & value;
    return out;
}

template <class T>
void FromBytes(std::string_view bytes, T& value)
{
    Archive ar(bytes.data(), bytes.size());
    ar & value;
    ar.ExpectEnd();
}

}  // namespace SF
