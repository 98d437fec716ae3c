#pragma once
// A titled list of message lines: what message boxes show (process results,
// failed restrictions, confirmations).
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Core {

class MessageListItem : public BizObjImpl<MessageListItem, BizObj> {
public:
    StringAttr<MessageListItem, 0> Text;

    static void DeclareAttrs(Decl& d);
};

class MessageList : public BizObjImpl<MessageList, BizObj> {
public:
    StringAttr<MessageList, 0> Title;
    One2ManyAssocAttr<MessageList, MessageListItem, 1> Items;

    static void DeclareAttrs(Decl& d);

    // A list with the title and one item per line.
    static std::shared_ptr<MessageList> Make(const std::string& title, const std::vector<std::string>& lines);

    // Adds an item of the text, with notification.
    void AddItem(const std::string& text);
    // The texts of the items, in order.
    std::vector<std::string> GetLines() const;
};

using MessageListPtr = std::shared_ptr<MessageList>;

}  // namespace Core
