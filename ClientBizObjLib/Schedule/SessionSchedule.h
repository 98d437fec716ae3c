#pragma once
// The exchange's trading day as the server reports it (packet 33), for display.
#include <string>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {
struct SessionInfo;
}

namespace Remote {

struct SessionInfoResponse;

class SessionSchedule final : public Core::BizObjImpl<SessionSchedule, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5172f539ae079810ee64c7b8";

    Core::DateTimeAttr<SessionSchedule, 0> Begin;
    Core::DateTimeAttr<SessionSchedule, 1> End;
    Core::StringAttr<SessionSchedule, 2> State;
    Core::DateTimeAttr<SessionSchedule, 3> InterClBegin;
    Core::DateTimeAttr<SessionSchedule, 4> InterClEnd;
    Core::StringAttr<SessionSchedule, 5> InterClState;
    Core::BoolAttr<SessionSchedule, 6> EveOn;
    Core::DateTimeAttr<SessionSchedule, 7> EveBegin;
    Core::DateTimeAttr<SessionSchedule, 8> EveEnd;
    Core::BoolAttr<SessionSchedule, 9> MonOn;
    Core::DateTimeAttr<SessionSchedule, 10> MonBegin;
    Core::DateTimeAttr<SessionSchedule, 11> MonEnd;
    Core::DateTimeAttr<SessionSchedule, 12> PosTransferBegin;
    Core::DateTimeAttr<SessionSchedule, 13> PosTransferEnd;
    Core::LongAttr<SessionSchedule, 14> ActiveFutSessionID;
    Core::LongAttr<SessionSchedule, 15> ActiveOptSessionID;

    static void DeclareAttrs(Decl& d);

    // UI thread. Applies the record, attribute by attribute in table order.
    void Update(const Exchange::SessionInfo& info);
    // The handler of packet 33: applies its record.
    void OnSessionInfo(const SessionInfoResponse& packet);

    // The texts of the states ("<Unknown session state>" and
    // "<Unknown interclearing state>" for other values).
    static std::string StateText(int state);
    static std::string InterClStateText(int state);
};

}  // namespace Remote
