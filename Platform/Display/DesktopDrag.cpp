// The page's drags: one started on an element of a form, carried over other
// elements and dropped or cancelled, each step sent to the forms as the
// engine's drag events.
#include "Platform/Display/Desktop.h"

#include "Platform/Display/DesktopMessage.h"
#include "Platform/Display/DesktopSession.h"
#include "Platform/Html/Document.h"
#include "Platform/Html/Drag.h"
#include "Platform/Ui/ErrorReport.h"

namespace Platform::Display {

namespace {

bool SendDragEvent(const Html::Element& el, std::uint32_t cmd, const Html::Element& source, const Html::Value& data)
{
    if (!el || !el.GetDocument())
        return false;
    Html::Event e;
    e.kind = Html::Event::Kind::Mouse;
    e.cmd = cmd;
    e.target = el;
    e.source = source;
    e.data = data;
    return el.GetDocument()->Dispatch(e);
}

}  // namespace

bool Desktop::DragLive(const Session& s) const
{
    const Html::DragExchange& x = Html::DragExchange::Current();
    return s.drag.serial != 0 && x.Active() && x.Serial() == s.drag.serial;
}

void Desktop::CancelDrag(Session& s)
{
    if (!DragLive(s)) {
        s.drag = {};
        return;
    }
    auto drag = std::move(s.drag);
    s.drag = {};
    try {
        if (drag.over)
            SendDragEvent(drag.over, Html::Mouse::DragLeave, drag.source, {});
        SendDragEvent(drag.source, Html::Mouse::DragCancel, drag.source, {});
    } catch (...) {
        Ui::ReportCurrentException("Display");
    }
    if (Html::DragExchange::Current().Serial() == drag.serial)
        Html::DragExchange::Current().End(false);
}

bool Desktop::ApplyDragStart(Session& s, const PageMessage& m)
{
    Html::Element el;
    if (!ReadNode(m, el))
        return false;
    CancelDrag(s);
    if (!m.enabled || !el)
        return true;
    Html::DragExchange& x = Html::DragExchange::Current();
    const std::uint64_t before = x.Serial();
    SendDragEvent(el, Html::Mouse::DragRequest, el, {});
    // The form began a drag while it handled the request.
    if (x.Active() && x.Serial() != before)
        s.drag = {.serial = x.Serial(), .source = el, .over = {}};
    return true;
}

bool Desktop::ApplyDragOver(Session& s, const PageMessage& m)
{
    Html::Element el;
    if (!ReadNode(m, el))
        return false;
    if (!DragLive(s))
        return true;
    // A window that takes no input has no element under the drag.
    const Html::Element target = m.enabled ? el : Html::Element();
    if (target == s.drag.over)
        return true;
    const Html::Element old = s.drag.over;
    s.drag.over = target;
    if (old)
        SendDragEvent(old, Html::Mouse::DragLeave, s.drag.source, {});
    if (target && DragLive(s))
        SendDragEvent(target, Html::Mouse::DragEnter, s.drag.source, Html::Value(Html::DragExchange::Current().Text()));
    return true;
}

bool Desktop::ApplyDrop(Session& s, const PageMessage& m)
{
    Html::Element el;
    if (!ReadNode(m, el))
        return false;
    if (!DragLive(s))
        return true;
    // A drop where no element takes it cancels the drag.
    const Html::Element target = m.enabled ? el : Html::Element();
    if (!target || !target.GetDocument()) {
        CancelDrag(s);
        return true;
    }
    auto drag = std::move(s.drag);
    s.drag = {};
    if (drag.over && !(drag.over == target))
        SendDragEvent(drag.over, Html::Mouse::DragLeave, drag.source, {});
    bool dropped = false;
    try {
        dropped =
            SendDragEvent(target, Html::Mouse::Drop, drag.source, Html::Value(Html::DragExchange::Current().Text()));
    } catch (...) {
        if (Html::DragExchange::Current().Serial() == drag.serial)
            Html::DragExchange::Current().End(false);
        throw;
    }
    if (Html::DragExchange::Current().Serial() == drag.serial)
        Html::DragExchange::Current().End(dropped);
    return true;
}

}  // namespace Platform::Display
