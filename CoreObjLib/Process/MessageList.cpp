#include "CoreObjLib/Process/MessageList.h"

namespace Core {

void MessageListItem::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Text);
}

void MessageList::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Title);
    COLVANE_ATTR(d, Items, Meta::NotStored);
}

std::shared_ptr<MessageList> MessageList::Make(const std::string& title, const std::vector<std::string>& lines)
{
    auto list = Create();
    list->Title = title;
    for (const std::string& line : lines)
        list->AddItem(line);
    return list;
}

void MessageList::AddItem(const std::string& text)
{
    auto item = MessageListItem::Create();
    item->Text = text;
    Items.AddObject(item, false);
}

std::vector<std::string> MessageList::GetLines() const
{
    std::vector<std::string> lines;
    for (const auto& item : Items)
        lines.push_back(item->Text.Get());
    return lines;
}

}  // namespace Core
