#pragma once
// The argument records of the session interface, made from
// SessionMethods.def: one struct per method under Remote::Calls, holding the
// method's arguments as fields in wire order, with
//   MethodId, MethodName   the method's number and name;
//   Result                 void for a one-way method, else the result type;
//   Arguments              std::tuple of the argument types, in wire order;
//   ArgumentNames          the field names, in wire order;
//   Tie()                  the fields as a tuple of references.
// Remote::SessionCall is the variant of all records, index = method number,
// and kSessionMethods the method table.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "Protocol/Packets/Decimal.h"
#include "Protocol/Packets/IPacket.h"
#include "Protocol/Packets/StrategyData.h"
#include "Protocol/Packets/WireForms.h"
#include "Protocol/Session/GMRequest.h"
#include "Protocol/Session/LoginResult.h"
#include "Protocol/Session/SessionPP.h"
#include "CoreObjLib/Uuid.h"

namespace Remote {

// Types of the method list.
using DateTime = boost::posix_time::ptime;
using GMRequestList = std::vector<Exchange::GMRequest>;
using TextList = std::vector<std::string>;

// How the interface and the proxy take an argument of type T: scalars by
// value, everything else by constant reference.
template <class T>
using In = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

namespace Calls {

#define SESSION_METHOD(Number, Name, R, ...)                                                                           \
    struct Name {                                                                                                      \
        static constexpr int MethodId = Number;                                                                        \
        static constexpr std::string_view MethodName = #Name;                                                          \
        using Result = R;                                                                                              \
        using Arguments = std::tuple<SESSION_PP_TYPES(__VA_ARGS__)>;                                                   \
        static constexpr std::array<std::string_view, std::tuple_size_v<Arguments>> ArgumentNames{                     \
            {SESSION_PP_TEXTS(__VA_ARGS__)}};                                                                          \
        SESSION_PP_FIELDS(__VA_ARGS__)                                                                                 \
        auto Tie() { return std::tie(SESSION_PP_NAMES(__VA_ARGS__)); }                                                 \
        auto Tie() const { return std::tie(SESSION_PP_NAMES(__VA_ARGS__)); }                                           \
        bool operator==(const Name&) const = default;                                                                  \
    };
#include "Protocol/Session/SessionMethods.def"

}  // namespace Calls

namespace detail {
template <class First, class... Ts>
struct CallList {
    using Variant = std::variant<Ts...>;
};
}  // namespace detail

// One call of any method, its alternative index being the method number.
using SessionCall = detail::CallList<void
#define SESSION_METHOD(Number, Name, ...) , Calls::Name
#include "Protocol/Session/SessionMethods.def"
                                     >::Variant;

inline constexpr int SessionMethodCount = static_cast<int>(std::variant_size_v<SessionCall>);

// One row of the method table.
struct SessionMethodInfo {
    int Id;
    std::string_view Name;
    // "R" + argument count for a method with a result, "V" + count without.
    std::string_view Tag;
    // Whether the client calls it two-way (the methods with a result).
    bool TwoWay;
};

namespace detail {
template <class Call>
struct MethodTag {
    static constexpr std::size_t Count = std::tuple_size_v<typename Call::Arguments>;
    static_assert(Count < 10);
    static constexpr char Text[2] = {std::is_void_v<typename Call::Result> ? 'V' : 'R', static_cast<char>('0' + Count)};
};

template <class Call>
constexpr SessionMethodInfo InfoOf()
{
    return {Call::MethodId, Call::MethodName, std::string_view(MethodTag<Call>::Text, 2),
            !std::is_void_v<typename Call::Result>};
}
}  // namespace detail

inline constexpr std::array<SessionMethodInfo, SessionMethodCount> kSessionMethods{{
#define SESSION_METHOD(Number, Name, ...) detail::InfoOf<Calls::Name>(),
#include "Protocol/Session/SessionMethods.def"
}};

namespace detail {
constexpr bool NumberedInOrder()
{
    for (std::size_t i = 0; i < kSessionMethods.size(); ++i) {
        if (kSessionMethods[i].Id != static_cast<int>(i))
            return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::NumberedInOrder(), "SessionMethods.def: method numbers must run 0, 1, 2, ... in list order");

// The method's name, or "?" for a number outside the table.
constexpr std::string_view SessionMethodName(int id) noexcept
{
    return id >= 0 && id < SessionMethodCount ? kSessionMethods[static_cast<std::size_t>(id)].Name
                                              : std::string_view("?");
}

}  // namespace Remote
