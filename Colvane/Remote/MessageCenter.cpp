#include "Colvane/Remote/MessageCenter.h"

#include "Colvane/Docking/UI.h"
#include "Colvane/Shell/ShownText.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Records.h"

#include <cstdint>
#include <unordered_set>

namespace Remote {

void Message::DeclareAttrs(Decl& d)
{
    // Stored: a message travels whole through the XML mapper (a pane's
    // object, an export); the class has no table of its own.
    d.Final();
    COLVANE_ATTR(d, MsgID);
    COLVANE_ATTR(d, Moment);
    COLVANE_ATTR(d, Urgency);
    COLVANE_ATTR(d, Status);
    COLVANE_ATTR(d, Text);
    COLVANE_ATTR(d, Source);
    COLVANE_ATTR(d, Target);
}

void MessageCenter::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);  // fed by the server
    COLVANE_ATTR(d, Messages);
    COLVANE_ATTR(d, SelectedMessage);
}

MessageCenter::MessageCenter()
{
    // Messages live in memory only: nothing to load.
    Messages.MarkLoaded();
}

void MessageCenter::AddMessages(const std::vector<MessageData>& records)
{
    COLVANE_DCHECK_UI_THREAD();
    // The records to add: new ids only, each once; the newest when too many.
    // An index of the ids held (a bounded number), not a scan per record.
    std::unordered_set<std::int64_t> seen;
    for (const auto& message : Messages)
        if (message->MsgID.Get() != 0)
            seen.insert(message->MsgID.Get());
    std::vector<const MessageData*> fresh;
    for (const MessageData& record : records) {
        if (record.MsgID != 0 && !seen.insert(record.MsgID).second)
            continue;
        fresh.push_back(&record);
    }
    if (fresh.size() > kMaxMessages)
        fresh.erase(fresh.begin(), fresh.end() - static_cast<std::ptrdiff_t>(kMaxMessages));
    constexpr std::size_t kOneByOne = 16;
    if (fresh.size() <= kOneByOne) {
        for (const MessageData* record : fresh)
            AddServerMessage(*record);
    } else {
        // One change for the whole batch: the form reads the messages once.
        std::vector<Core::IBizObjPtr> removed;
        const std::size_t held = Messages.GetSize();
        const std::size_t drop = held + fresh.size() > kMaxMessages ? held + fresh.size() - kMaxMessages : 0;
        for (std::size_t i = 0; i < drop; ++i)
            removed.push_back(Messages.GetObjectAt(i));
        std::vector<Core::IBizObjPtr> added;
        added.reserve(fresh.size());
        for (const MessageData* record : fresh)
            added.push_back(MakeMessage(*record));
        Messages.ChangeObjects(removed, added);
        SelectedMessage.SetObject(std::dynamic_pointer_cast<Message>(added.back()));
    }
    Show();
}

std::shared_ptr<Message> MessageCenter::MakeMessage(const MessageData& record) const
{
    auto message = Message::Create();
    message->MsgID.Set(record.MsgID);
    message->Moment.Set(record.Moment);
    message->Urgency.Set(record.Urgency);
    message->Status.Set(record.Status);
    message->Text.Set(Colvane::ShownText(record.Text));
    message->Source.Set(Colvane::ShownText(record.Source, 256));
    return message;
}

void MessageCenter::MakeRoom(std::size_t count)
{
    while (Messages.GetSize() > 0 && Messages.GetSize() + count > kMaxMessages) {
        std::shared_ptr<Message> oldest = Messages.At(0);
        if (SelectedMessage.Get() == oldest)
            SelectedMessage.SetObject(nullptr);
        Messages.DeleteObject(oldest);
    }
}

void MessageCenter::AddServerMessage(const MessageData& record)
{
    MakeRoom(1);
    auto message = MakeMessage(record);
    Messages.AddObject(message);
    SelectedMessage.SetObject(message);
}

void MessageCenter::AddMessage(const std::string& source, const std::string& text)
{
    MakeRoom(1);
    auto message = Message::Create();
    message->MsgID.Set(0);
    message->Moment.Set(Core::Now());
    message->Text.Set(text);
    message->Source.Set(source);
    Messages.AddObject(message);
    SelectedMessage.SetObject(message);
    Show();
}

void MessageCenter::Show()
{
    if (Messages.GetSize() == 0)
        return;
    if (Visual::IUI* ui = Visual::GetUI()) {
        ui->PostToUiThread([] {
            try {
                Core::ProcessCall call("MessageCenter", {}, nullptr, 0);
                call.Run("Show message center");
            }
            QV_CATCH_ALL_LOG
        });
    }
}

void MessageCenter::Clear()
{
    Messages.Clear();
    SelectedMessage.SetObject(nullptr);
}

}  // namespace Remote
