#include "Colvane/Remote/MessageCenter.h"

#include "Colvane/Docking/UI.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Records.h"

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
    for (const MessageData& record : records) {
        if (record.MsgID != 0) {
            const bool known = std::any_of(Messages.begin(), Messages.end(), [&](const std::shared_ptr<Message>& m) {
                return m->MsgID.Get() == record.MsgID;
            });
            if (known)
                continue;
        }
        AddServerMessage(record);
    }
    Show();
}

void MessageCenter::AddServerMessage(const MessageData& record)
{
    auto message = Message::Create();
    message->MsgID.Set(record.MsgID);
    message->Moment.Set(record.Moment);
    message->Urgency.Set(record.Urgency);
    message->Status.Set(record.Status);
    message->Text.Set(record.Text);
    message->Source.Set(record.Source);
    Messages.AddObject(message);
    SelectedMessage.SetObject(message);
}

void MessageCenter::AddMessage(const std::string& source, const std::string& text)
{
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
