#include "Colvane/Docking/DispCall.h"

#include <algorithm>
#include <vector>

namespace Visual::Disp {

namespace Auto = Platform::Automation;

namespace {
Auto::DispParams Reversed(std::initializer_list<Variant> args)
{
    Auto::DispParams p;
    p.args.assign(args.begin(), args.end());
    std::reverse(p.args.begin(), p.args.end());
    return p;
}
}  // namespace

Variant Call(IDispatch& object, DispId id, std::initializer_list<Variant> args)
{
    auto p = Reversed(args);
    return object.Invoke(id, Auto::InvokeMethod, p);
}

Variant Get(IDispatch& object, DispId id, std::initializer_list<Variant> index)
{
    auto p = Reversed(index);
    return object.Invoke(id, Auto::InvokePropertyGet, p);
}

void Put(IDispatch& object, DispId id, Variant value)
{
    Auto::DispParams p;
    p.args.push_back(std::move(value));
    p.named.push_back(Auto::DispIdPropertyPut);
    object.Invoke(id, Auto::InvokePropertyPut, p);
}

DispatchPtr ObjectOf(const Variant& value)
{
    return value.IsDispatch() ? value.ToDispatch() : nullptr;
}

Platform::Ui::Rect ItemRect(IDispatch& item)
{
    Auto::DispParams p;
    p.args.assign(4, Variant(std::int32_t(0)));
    item.Invoke(Platform::Docking::Members::Item::GetClientRect, Auto::InvokeMethod, p);
    // Reverse order: args[3] is the first argument.
    return {p.args[3].ToInt32(), p.args[2].ToInt32(), p.args[1].ToInt32(), p.args[0].ToInt32()};
}

}  // namespace Visual::Disp
