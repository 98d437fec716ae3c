#pragma once
// The server's messages to the user (packet 21) and the program's own: kept
// in memory, newest selected, shown by the message centre's form.
#include <string>
#include <vector>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Remote {

struct MessageData;  // a wire record; the source takes it whole

class Message final : public Core::BizObjImpl<Message, Core::BizObj> {
public:
    Core::LongAttr<Message, 0> MsgID;
    Core::DateTimeAttr<Message, 1> Moment;
    Core::IntAttr<Message, 2> Urgency;
    Core::IntAttr<Message, 3> Status;
    Core::StringAttr<Message, 4> Text;
    Core::StringAttr<Message, 5> Source;
    Core::StringAttr<Message, 6> Target;

    static void DeclareAttrs(Decl& d);
};

class MessageCenter final : public Core::BizObjImpl<MessageCenter, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7c7";

    Core::One2ManyAssocAttr<MessageCenter, Message, 0> Messages;
    Core::One2OneAssocAttr<MessageCenter, Message, Core::HoldStrong, 1> SelectedMessage;

    static void DeclareAttrs(Decl& d);

    MessageCenter();

    // The most messages kept: beyond it the oldest go.
    static constexpr std::size_t kMaxMessages = 1000;

    // UI thread. A record whose MsgID is not 0 and already held (or already
    // in the batch) is skipped; of the rest the newest kMaxMessages are kept.
    // A batch of more than a few is one change of the collection, not one per
    // record. Then the form is asked for (Show).
    void AddMessages(const std::vector<MessageData>& records);
    void AddServerMessage(const MessageData& record);
    // A message of the program itself (MsgID 0, the time service's now).
    void AddMessage(const std::string& source, const std::string& text);
    // Posts the opening of the message centre's form when it holds messages.
    void Show();
    void Clear();

private:
    std::shared_ptr<Message> MakeMessage(const MessageData& record) const;
    // Makes room for `count` more messages, dropping the oldest.
    void MakeRoom(std::size_t count);
};

}  // namespace Remote
