#include "CoreObjLib/Process/MessageList.h"

namespace Core {

void MessageListItem::DeclareAttrs(Decl& d)
{
    d.Attr(&MessageListItem::Text, "Text");
}

void MessageList::DeclareAttrs(Decl& d)
{
    d.Attr(&MessageList::Title, "Title");
    d.Attr(&MessageList::Items, "Items", Meta::NotStored);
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
