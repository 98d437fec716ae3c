#pragma once
// Late-bound calls on an automation object: members are found by name or by
// member number, called as a method, a property read or a property write with
// variant arguments, and described (name, kind, parameter count) so that a
// caller can tell how a member is meant to be called.
//
// Arguments travel as the automation convention has them: in reverse order
// (the last argument first), and a property write names its value, the first
// element, with DispIdPropertyPut. A failed call throws ComError with the
// result code and the object's own description of the failure.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Automation/Variant.h"

namespace Platform::Automation {

using DispId = std::int32_t;
inline constexpr DispId DispIdUnknown = -1;
inline constexpr DispId DispIdPropertyPut = -3;

// Call kinds; Invoke takes one of them (a bit set for compatibility).
enum InvokeFlags : unsigned {
    InvokeMethod = 1,
    InvokePropertyGet = 2,
    InvokePropertyPut = 4,
    InvokePropertyPutRef = 8,
};

// The description of one way to call a member. A property has one entry for
// reading and one for writing, with the same member number; paramCount
// counts the written value of a property write.
struct MemberDesc {
    std::string name;
    DispId id = DispIdUnknown;
    InvokeFlags kind = InvokeMethod;
    int paramCount = 0;
};

struct DispParams {
    std::vector<Variant> args;  // reverse order: args[0] is the last argument
    std::vector<DispId> named;  // {DispIdPropertyPut} for a property write
};

class IDispatch {
public:
    virtual ~IDispatch() = default;
    // The member number of a name, case-insensitive; throws ComError
    // (Result::UnknownName) for a name the object does not know.
    virtual DispId GetIdOfName(std::string_view name) const = 0;
    // Calls a member; the arguments may be changed (they are the caller's).
    virtual Variant Invoke(DispId id, InvokeFlags kind, DispParams& params) = 0;
    // The members in their declared order; nullptr when the object offers no
    // description of itself.
    virtual const std::vector<MemberDesc>* GetTypeInfo() const = 0;
};

// Conveniences with the arguments in call order.
Variant CallMethod(IDispatch& object, std::string_view name, std::span<const Variant> args = {});
Variant GetProperty(IDispatch& object, std::string_view name, std::span<const Variant> index = {});
void PutProperty(IDispatch& object, std::string_view name, Variant value, std::span<const Variant> index = {});

}  // namespace Platform::Automation
