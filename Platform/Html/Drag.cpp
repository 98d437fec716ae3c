#include "Platform/Html/Drag.h"

#include "Platform/Ui/ErrorReport.h"

namespace Platform::Html {

DragExchange& DragExchange::Current()
{
    static DragExchange drag;
    return drag;
}

DragExchange::~DragExchange()
{
    try {
        End(false);
    } catch (...) {
        Ui::ReportCurrentException("Html/Drag");
    }
}

void DragExchange::Begin(std::uint64_t sourceWindow, TextSource text, EndHandler end)
{
    End(false);
    active_ = true;
    ++serial_;
    sourceWindow_ = sourceWindow;
    text_ = std::move(text);
    end_ = std::move(end);
}

std::string DragExchange::Text() const
{
    return active_ && text_ ? text_() : std::string();
}

void DragExchange::End(bool dropped)
{
    if (!active_)
        return;
    active_ = false;
    sourceWindow_ = 0;
    text_ = nullptr;
    // The handler may begin the next drag: it is taken out first.
    EndHandler end = std::move(end_);
    end_ = nullptr;
    if (end)
        end(dropped);
}

}  // namespace Platform::Html
