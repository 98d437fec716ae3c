#pragma once
// Dragging between elements of the documents: the drag events and the drag
// in progress, the system's drag and drop as the forms see it. A form starts
// a drag while it handles the drag request of an element (Mouse::DragRequest)
// by calling Begin with the text that travels; the display then delivers that
// text to the element where the drag is dropped (Mouse::Drop) and ends the
// drag. One drag at a time in the process: a new one ends the old one as
// cancelled. UI thread only.
#include <cstdint>
#include <functional>
#include <string>

namespace Platform::Html {

// Mouse event codes of dragging (Event::Kind::Mouse; see Events.h). The drag
// request goes to the element where the drag began, enter and leave to the
// elements the pointer passes, the drop (data: the dragged text, source: the
// element where the drag began) to the element under the pointer when it is
// let go, and the cancel (Escape, or a release outside every form) back to
// the source. Scripts listen for them as "dragstart", "dragenter",
// "dragleave", "drop" and "dragcancel".
namespace Mouse {
inline constexpr std::uint32_t Drop = 9;
inline constexpr std::uint32_t DragEnter = 0xA;
inline constexpr std::uint32_t DragLeave = 0xB;
inline constexpr std::uint32_t DragRequest = 0xC;
inline constexpr std::uint32_t DragCancel = 0xD;
}  // namespace Mouse

class DragExchange {
public:
    // What the drag carries, read when it is needed; run when the drag ends
    // (true: it was dropped on an element).
    using TextSource = std::function<std::string()>;
    using EndHandler = std::function<void(bool dropped)>;

    // The drag of the process.
    static DragExchange& Current();

    DragExchange() = default;
    ~DragExchange();
    DragExchange(const DragExchange&) = delete;
    DragExchange& operator=(const DragExchange&) = delete;

    void Begin(std::uint64_t sourceWindow, TextSource text, EndHandler end);
    bool Active() const { return active_; }
    // A number of its own for every drag begun.
    std::uint64_t Serial() const { return serial_; }
    std::uint64_t SourceWindow() const { return sourceWindow_; }
    // The text of the drag in progress (empty without one).
    std::string Text() const;
    // Ends the drag in progress, if any; its end handler runs once.
    void End(bool dropped);

private:
    bool active_ = false;
    std::uint64_t serial_ = 0;
    std::uint64_t sourceWindow_ = 0;
    TextSource text_;
    EndHandler end_;
};

}  // namespace Platform::Html
