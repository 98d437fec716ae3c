#include "Platform/Automation/DispatchObject.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "Platform/Automation/ComError.h"

namespace Platform::Automation {

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

DispParams Forward(std::span<const Variant> args)
{
    DispParams p;
    p.args.assign(args.rbegin(), args.rend());
    return p;
}

}  // namespace

Variant CallMethod(IDispatch& object, std::string_view name, std::span<const Variant> args)
{
    DispParams p = Forward(args);
    return object.Invoke(object.GetIdOfName(name), InvokeMethod, p);
}

Variant GetProperty(IDispatch& object, std::string_view name, std::span<const Variant> index)
{
    DispParams p = Forward(index);
    return object.Invoke(object.GetIdOfName(name), InvokePropertyGet, p);
}

void PutProperty(IDispatch& object, std::string_view name, Variant value, std::span<const Variant> index)
{
    DispParams p = Forward(index);
    p.args.insert(p.args.begin(), std::move(value));
    p.named.push_back(DispIdPropertyPut);
    object.Invoke(object.GetIdOfName(name), InvokePropertyPut, p);
}

DispId DispatchObject::AddMethod(std::string name, int required, int optional, Method method)
{
    const DispId id = static_cast<DispId>(members_.size() + 1);
    descs_.push_back({name, id, InvokeMethod, required + optional});
    members_.push_back({std::move(name), required, optional, std::move(method), {}, {}});
    return id;
}

DispId DispatchObject::AddProperty(std::string name, Getter get, Setter set, int indexParams)
{
    const DispId id = static_cast<DispId>(members_.size() + 1);
    descs_.push_back({name, id, InvokePropertyGet, indexParams});
    if (set)
        descs_.push_back({name, id, InvokePropertyPut, indexParams + 1});
    members_.push_back({std::move(name), indexParams, 0, {}, std::move(get), std::move(set)});
    return id;
}

DispId DispatchObject::GetIdOfName(std::string_view name) const
{
    for (std::size_t i = 0; i < members_.size(); ++i)
        if (SameName(members_[i].name, name))
            return static_cast<DispId>(i + 1);
    throw ComError(Result::UnknownName, fmt::format("no member '{}'", name));
}

const DispatchObject::Member& DispatchObject::Find(DispId id) const
{
    if (id < 1 || static_cast<std::size_t>(id) > members_.size())
        throw ComError(Result::MemberNotFound, fmt::format("no member number {}", id));
    return members_[static_cast<std::size_t>(id - 1)];
}

Variant DispatchObject::Invoke(DispId id, InvokeFlags kind, DispParams& params)
{
    const Member& m = Find(id);
    const bool put = kind == InvokePropertyPut || kind == InvokePropertyPutRef;
    if ((kind == InvokeMethod && !m.method) || (kind == InvokePropertyGet && !m.get) || (put && !m.set) ||
        (!put && kind != InvokeMethod && kind != InvokePropertyGet))
        throw ComError(Result::MemberNotFound, fmt::format("'{}' cannot be called that way", m.name));
    if (put ? params.named != std::vector<DispId>{DispIdPropertyPut} : !params.named.empty())
        throw ComError(put ? Result::ParamNotOptional : Result::NoNamedArgs,
                       fmt::format("'{}': unexpected named arguments", m.name));
    const std::size_t given = params.args.size() - (put ? 1 : 0);
    if (put && params.args.empty())
        throw ComError(Result::BadParamCount, fmt::format("'{}' needs a value", m.name));
    if (given < static_cast<std::size_t>(m.required) || given > static_cast<std::size_t>(m.required + m.optional))
        throw ComError(Result::BadParamCount,
                       fmt::format("'{}' takes {} arguments, not {}", m.name,
                                   m.optional ? fmt::format("{} to {}", m.required, m.required + m.optional)
                                              : fmt::format("{}", m.required),
                                   given));
    // Call order, optional ones padded with Empty.
    std::vector<Variant> args(params.args.rbegin(), params.args.rend() - (put ? 1 : 0));
    args.resize(static_cast<std::size_t>(m.required + m.optional));
    try {
        if (put) {
            m.set(args, params.args.front());
            return {};
        }
        return kind == InvokeMethod ? m.method(args) : m.get(args);
    } catch (const ComError&) {
        throw;
    } catch (const std::exception& e) {
        throw ComError(Result::Exception, e.what());
    }
}

}  // namespace Platform::Automation
