#pragma once
// An automation object built in C++ from a table of members: methods with a
// number of required and optional parameters, and properties with a reader,
// an optional writer and index parameters. Members are numbered from 1 in the
// order they are added; the table is also the object's description.
//
// Handlers see their arguments in call order; missing optional arguments are
// Empty. A handler's ComError passes to the caller as it is; any other
// exception becomes ComError(Result::Exception) with its text as description.
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Automation/Dispatch.h"

namespace Platform::Automation {

class DispatchObject : public IDispatch {
public:
    using Args = std::span<const Variant>;
    using Method = std::function<Variant(Args)>;
    using Getter = std::function<Variant(Args)>;  // the index arguments
    using Setter = std::function<void(Args, const Variant&)>;

    DispId AddMethod(std::string name, int required, int optional, Method method);
    DispId AddMethod(std::string name, int params, Method method)
    {
        return AddMethod(std::move(name), params, 0, std::move(method));
    }
    // A property read (and written, when a setter is given) with `indexParams`
    // index arguments.
    DispId AddProperty(std::string name, Getter get, Setter set = {}, int indexParams = 0);

    DispId GetIdOfName(std::string_view name) const override;
    Variant Invoke(DispId id, InvokeFlags kind, DispParams& params) override;
    const std::vector<MemberDesc>* GetTypeInfo() const override { return &descs_; }

private:
    struct Member {
        std::string name;
        int required = 0;
        int optional = 0;
        Method method;
        Getter get;
        Setter set;
    };
    const Member& Find(DispId id) const;

    std::vector<Member> members_;  // member number i + 1
    std::vector<MemberDesc> descs_;
};

}  // namespace Platform::Automation
