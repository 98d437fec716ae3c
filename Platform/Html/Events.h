#pragma once
// Events of the documents. Every event travels in two phases: sinking, from
// the window-level handler and the root down to the target (the command
// carries Phase::Sinking), then bubbling, from the target up to the root and
// the window-level handler. A handler that returns true in the sinking phase
// consumes the event: nothing else sees it. A handler that returns true while
// bubbling marks the event handled; the rest of the bubbling path still sees
// it, with Phase::Handled in the command. The dispatch answers whether the
// event was consumed or handled.
//
// Codes keep the numbers of the original engine, so code written against it
// compares the same values. Key codes are Windows virtual-key codes
// (13 Enter, 27 Escape, 0x2D Insert, 0x2E Delete).
#include "Platform/Html/Element.h"
#include "Platform/Html/Value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Html {

namespace Phase {
inline constexpr std::uint32_t Sinking = 0x8000;
inline constexpr std::uint32_t Handled = 0x10000;
}  // namespace Phase

namespace Group {
inline constexpr std::uint32_t Mouse = 0x1;
inline constexpr std::uint32_t Key = 0x2;
inline constexpr std::uint32_t MethodCall = 0x8;
inline constexpr std::uint32_t Behavior = 0x100;
inline constexpr std::uint32_t ScriptCall = 0x200;
inline constexpr std::uint32_t All = 0xFFFF;
}  // namespace Group

namespace Mouse {
inline constexpr std::uint32_t Move = 2;
inline constexpr std::uint32_t Up = 3;
inline constexpr std::uint32_t Down = 4;
inline constexpr std::uint32_t DoubleClick = 5;
// The wheel turned over the element: data.steps notches, positive
// towards the user (down the page).
inline constexpr std::uint32_t Wheel = 8;
inline constexpr std::uint32_t Click = 0xFF;
}  // namespace Mouse

namespace Key {
inline constexpr std::uint32_t Down = 0;
inline constexpr std::uint32_t Up = 1;
inline constexpr std::uint32_t Char = 2;
// Modifier bits.
inline constexpr std::uint32_t Control = 0x1;
inline constexpr std::uint32_t Shift = 0x2;
inline constexpr std::uint32_t Alt = 0x4;
}  // namespace Key

namespace Behavior {
inline constexpr std::uint32_t ButtonClick = 0;
inline constexpr std::uint32_t ButtonPress = 1;
inline constexpr std::uint32_t ButtonStateChanged = 2;
inline constexpr std::uint32_t EditValueChanging = 3;
inline constexpr std::uint32_t EditValueChanged = 4;
inline constexpr std::uint32_t SelectSelectionChanged = 5;
// The element had the focus and lost it (another element took it, or the
// form is being unloaded); sent to that element.
inline constexpr std::uint32_t FocusLost = 6;
inline constexpr std::uint32_t HyperlinkClick = 0x80;
inline constexpr std::uint32_t TableHeaderClick = 0x81;
inline constexpr std::uint32_t TableRowClick = 0x82;
inline constexpr std::uint32_t TableRowDoubleClick = 0x83;
inline constexpr std::uint32_t DocumentComplete = 0x92;
// Codes from here up are the program's own.
inline constexpr std::uint32_t FirstApplicationEvent = 0x100;
}  // namespace Behavior

namespace Method {
inline constexpr std::uint32_t DoClick = 0;
}

struct Event {
    enum class Kind { Mouse, Key, Behavior };
    Kind kind = Kind::Behavior;
    std::uint32_t cmd = 0;  // without the phase bits
    Element target;  // where the event happens
    Element source;  // behaviour events: the element that caused it
    std::uint64_t reason = 0;
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    Value data;
    bool sinking = false;
    bool handled = false;

    // The command as handlers compare it: cmd with the phase bits.
    std::uint32_t PhasedCmd() const { return cmd | (sinking ? Phase::Sinking : 0u) | (handled ? Phase::Handled : 0u); }
};

// A native handler of an element (a behaviour) or of a whole window. Every
// call comes on the UI thread; an exception that escapes one is reported and
// counts as "not handled".
class EventHandler {
public:
    virtual ~EventHandler() = default;
    // The event groups the handler wants (Group bits).
    virtual std::uint32_t Subscription() const { return Group::All; }
    virtual void Attached(const Element& self) {}
    virtual void Detached(const Element& self) {}

    // The default routes to the three kind-specific handlers.
    virtual bool OnEvent(const Element& self, Event& e);
    virtual bool OnMouse(const Element& self, Event& e) { return false; }
    virtual bool OnKey(const Element& self, Event& e) { return false; }
    virtual bool OnBehaviorEvent(const Element& self, Event& e) { return false; }
    // Engine methods (Method::DoClick, ...).
    virtual bool OnMethodCall(const Element& self, std::uint32_t method) { return false; }
    // A method called by name from a script (or from C++); set result and
    // return true when handled.
    virtual bool OnScriptCall(const Element& self, const std::string& name, const std::vector<Value>& args,
                              Value& result)
    {
        return false;
    }
    // Names that scripts can call as methods of the element (each routes to
    // OnScriptCall).
    virtual std::vector<std::string> ScriptMethodNames() const { return {}; }
};

}  // namespace Platform::Html
