#pragma once
// Calls on the docking control and its pane items by member number, with the
// arguments in call order.
#include <initializer_list>

#include "Platform/Automation/Dispatch.h"
#include "Platform/Docking/DockingMembers.h"
#include "Platform/Ui/Geometry.h"

namespace Visual::Disp {

using Platform::Automation::DispatchPtr;
using Platform::Automation::DispId;
using Platform::Automation::IDispatch;
using Platform::Automation::Variant;

Variant Call(IDispatch& object, DispId id, std::initializer_list<Variant> args = {});
Variant Get(IDispatch& object, DispId id, std::initializer_list<Variant> index = {});
void Put(IDispatch& object, DispId id, Variant value);
// The object of a result; null for no object (or a value that is none).
DispatchPtr ObjectOf(const Variant& value);
// A pane item's rectangle (member 25, four integers by reference).
Platform::Ui::Rect ItemRect(IDispatch& item);

}  // namespace Visual::Disp
