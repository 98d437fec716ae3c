#include "ClientBizObjLib/Schedule/SessionSchedule.h"

#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Packets.h"

namespace Remote {

void SessionSchedule::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);  // fed by the server
    COLVANE_ATTR(d, Begin);
    COLVANE_ATTR(d, End);
    COLVANE_ATTR(d, State);
    COLVANE_ATTR(d, InterClBegin);
    COLVANE_ATTR(d, InterClEnd);
    COLVANE_ATTR(d, InterClState);
    COLVANE_ATTR(d, EveOn);
    COLVANE_ATTR(d, EveBegin);
    COLVANE_ATTR(d, EveEnd);
    COLVANE_ATTR(d, MonOn);
    COLVANE_ATTR(d, MonBegin);
    COLVANE_ATTR(d, MonEnd);
    COLVANE_ATTR(d, PosTransferBegin);
    COLVANE_ATTR(d, PosTransferEnd);
    COLVANE_ATTR(d, ActiveFutSessionID);
    COLVANE_ATTR(d, ActiveOptSessionID);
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
