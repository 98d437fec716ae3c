#include "Colvane/Visual/MessageListBhv.h"

#include "Colvane/Visual/SciterWnd.h"
#include "CoreObjLib/Process/MessageList.h"
#include "Platform/Html/Engine.h"

namespace Visual {

namespace Html = Platform::Html;

namespace {

class MessageListBhv final : public Html::EventHandler {
public:
    std::uint32_t Subscription() const override { return 0; }
    void Attached(const Html::Element& self) override
    {
        SciterWnd* wnd = SciterWnd::FromWindow(static_cast<SciterWnd::WindowId>(self.Window()));
        auto list = wnd ? std::dynamic_pointer_cast<Core::MessageList>(wnd->GetBizObj()) : nullptr;
        if (!list)
            return;
        Html::Element host = self;
        if (!list->Title.Get().empty())
            host.Append(Html::Element::Create("div", list->Title.Get()));
        if (host.ChildCount())
            host.Child(host.ChildCount() - 1).SetAttribute("class", "mb-title");
        Html::Element lines = Html::Element::Create("div");
        lines.SetAttribute("class", "mb-lines");
        for (const std::string& line : list->GetLines()) {
            Html::Element item = Html::Element::Create("div", line);
            item.SetAttribute("class", "mb-line");
            lines.Append(item);
        }
        host.Append(lines);
    }
};

}  // namespace

void RegisterVisualBehaviors(Html::Engine& engine)
{
    engine.Behaviors().Register(kMessageListBhv,
                                [](const Html::Element&) { return std::make_shared<MessageListBhv>(); });
}

}  // namespace Visual
