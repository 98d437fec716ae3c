#include "ClientBizObjLib/Schedule/SessionSchedule.h"

#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Packets.h"

namespace Remote {

void SessionSchedule::DeclareAttrs(Decl& d)
{
    using Core::Meta::NotStored;
    d.Final();
    d.Attr(&SessionSchedule::Begin, "Begin", NotStored);
    d.Attr(&SessionSchedule::End, "End", NotStored);
    d.Attr(&SessionSchedule::State, "State", NotStored);
    d.Attr(&SessionSchedule::InterClBegin, "InterClBegin", NotStored);
    d.Attr(&SessionSchedule::InterClEnd, "InterClEnd", NotStored);
    d.Attr(&SessionSchedule::InterClState, "InterClState", NotStored);
    d.Attr(&SessionSchedule::EveOn, "EveOn", NotStored);
    d.Attr(&SessionSchedule::EveBegin, "EveBegin", NotStored);
    d.Attr(&SessionSchedule::EveEnd, "EveEnd", NotStored);
    d.Attr(&SessionSchedule::MonOn, "MonOn", NotStored);
    d.Attr(&SessionSchedule::MonBegin, "MonBegin", NotStored);
    d.Attr(&SessionSchedule::MonEnd, "MonEnd", NotStored);
    d.Attr(&SessionSchedule::PosTransferBegin, "PosTransferBegin", NotStored);
    d.Attr(&SessionSchedule::PosTransferEnd, "PosTransferEnd", NotStored);
    d.Attr(&SessionSchedule::ActiveFutSessionID, "ActiveFutSessionID", NotStored);
    d.Attr(&SessionSchedule::ActiveOptSessionID, "ActiveOptSessionID", NotStored);
}

std::string SessionSchedule::StateText(int state)
{
    switch (state) {
    case 0: return "Сессия назначена";
    case 1: return "Сессия идет";
    case 2: return "Приостановка торгов";
    case 3: return "Сессия принудительно завершена";
    case 4: return "Сессия завершена по времени";
    default: return "<Unknown session state>";
    }
}

std::string SessionSchedule::InterClStateText(int state)
{
    switch (state) {
    case 1: return "Будущий на сегодня. Можно ставить и удалять заявки.";
    case 2: return "Отменен. Можно ставить и удалять заявки.";
    case 4: return "Текущий, т.е. идет, ничего нельзя. Нельзя ставить и удалять заявки";
    case 8: return "Текущий, т.е. идет (по времени), но фактически завершен.Нельзя ставить заявки, но можно удалять";
    case 16: return "Успешно завершен (в т.ч. и по времени). Можно ставить и удалять заявки.";
    default: return "<Unknown interclearing state>";
    }
}

void SessionSchedule::Update(const Exchange::SessionInfo& info)
{
    COLVANE_DCHECK_UI_THREAD();
    Begin.Set(info.Begin);
    End.Set(info.End);
    State.Set(StateText(static_cast<int>(info.State)));
    InterClBegin.Set(info.InterClBegin);
    InterClEnd.Set(info.InterClEnd);
    InterClState.Set(InterClStateText(static_cast<int>(info.InterClState)));
    EveOn.Set(info.EveOn);
    EveBegin.Set(info.EveBegin);
    EveEnd.Set(info.EveEnd);
    MonOn.Set(info.MonOn);
    MonBegin.Set(info.MonBegin);
    MonEnd.Set(info.MonEnd);
    PosTransferBegin.Set(info.PosTransferBegin);
    PosTransferEnd.Set(info.PosTransferEnd);
    ActiveFutSessionID.Set(info.ActiveFutSessionID);
    ActiveOptSessionID.Set(info.ActiveOptSessionID);
}

void SessionSchedule::OnSessionInfo(const SessionInfoResponse& packet)
{
    Update(packet.Session);
}

}  // namespace Remote
