// The session schedule as its module installs it: packet 33 reaches the
// singleton through the session's handler registry and sets every attribute.
#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/Meta/IAttrInfo.h"
#include "CoreObjLib/Meta/IClassInfo.h"

#include "ClientBizObjLib/Schedule/Module.h"
#include "ClientBizObjLib/Schedule/SessionSchedule.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/SessionServices.h"

namespace {

using boost::posix_time::time_from_string;

class SessionScheduleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Core::Meta::RegisterProgramClasses();
        Core::Meta::RegisterClasses(Domain::ScheduleClasses());
        Core::Meta::BizObjFactory::Instance().LoadMetainfo(std::string(Domain::ScheduleModule().metainfo));
    }

    void SetUp() override
    {
        Domain::ScheduleModule().install(session, Domain::Services{});  // it uses none
        for (const auto& registerHandlers : session.RegisterPacketHandlers)
            registerHandlers(packets);
    }

    Remote::SessionServices session;
    Remote::PacketHandlerRegistry packets;
};

TEST_F(SessionScheduleTest, PacketSetsEveryAttribute)
{
    Remote::SessionInfoResponse packet;
    Exchange::SessionInfo& info = packet.Session;
    info.Begin = time_from_string("2025-03-03 10:00:00");
    info.End = time_from_string("2025-03-03 18:45:00");
    info.State = Exchange::SessionInfo::InProgress;
    info.InterClState = static_cast<Exchange::SessionInfo::InterClStateEnum>(16);
    info.EveOn = true;
    info.MonOn = false;
    info.ActiveFutSessionID = 5;
    info.ActiveOptSessionID = 6;
    packets.RunPacketHandler(packet);

    auto schedule = Remote::SessionSchedule::GetInstance();
    EXPECT_EQ(schedule->Begin.Get(), info.Begin);
    EXPECT_EQ(schedule->End.Get(), info.End);
    EXPECT_EQ(schedule->State.Get(), "Сессия идет");
    EXPECT_EQ(schedule->InterClState.Get(), "Успешно завершен (в т.ч. и по времени). Можно ставить и удалять заявки.");
    EXPECT_TRUE(schedule->EveOn.Get());
    EXPECT_FALSE(schedule->MonOn.Get());
    EXPECT_EQ(schedule->ActiveFutSessionID.Get(), 5);
    EXPECT_EQ(schedule->ActiveOptSessionID.Get(), 6);
    EXPECT_EQ(schedule->GetClassInfo().GetScreenName(), "Trading schedule");
}

TEST_F(SessionScheduleTest, UnknownStatesHaveTheirTexts)
{
    EXPECT_EQ(Remote::SessionSchedule::StateText(9), "<Unknown session state>");
    EXPECT_EQ(Remote::SessionSchedule::StateText(7), "<Unknown session state>");
    EXPECT_EQ(Remote::SessionSchedule::InterClStateText(3), "<Unknown interclearing state>");
    EXPECT_EQ(Remote::SessionSchedule::InterClStateText(0), "<Unknown interclearing state>");
    EXPECT_EQ(Remote::SessionSchedule::StateText(1), "Сессия идет");
    EXPECT_EQ(Remote::SessionSchedule::InterClStateText(4),
              "Текущий, т.е. идет, ничего нельзя. Нельзя ставить и удалять заявки");
}

// Counts the change notifications of every attribute of the schedule.
struct ChangeCounter {
    std::map<std::string, int> changes;

    ChangeCounter()
    {
        auto schedule = Remote::SessionSchedule::GetInstance();
        for (const Core::Meta::IAttrInfo* info : schedule->GetClassInfo().GetAttrInfos()) {
            if (info->GetID() < 2)
                continue;  // the identifier and the class name
            const std::string name = info->GetName();
            info->GetAttr(*schedule).Subscribe(
                Core::AttrSlot([this, name](const Core::IAttrChangedInfo&) { ++changes[name]; }).Track(guard.Get()));
        }
    }
    Core::ConnectionGuard guard;
};

TEST_F(SessionScheduleTest, OnlyChangedValuesNotify)
{
    Remote::SessionInfoResponse packet;
    packet.Session.Begin = time_from_string("2025-04-01 10:00:00");
    packet.Session.State = static_cast<Exchange::SessionInfo::StateEnum>(7);
    packet.Session.InterClState = static_cast<Exchange::SessionInfo::InterClStateEnum>(4);
    packets.RunPacketHandler(packet);
    EXPECT_EQ(Remote::SessionSchedule::GetInstance()->State.Get(), "<Unknown session state>");
    {
        ChangeCounter counter;
        packets.RunPacketHandler(packet);  // the same record again
        EXPECT_TRUE(counter.changes.empty());
    }
    ChangeCounter counter;
    packet.Session.EveOn = !packet.Session.EveOn;
    packets.RunPacketHandler(packet);
    EXPECT_EQ(counter.changes, (std::map<std::string, int>{{"EveOn", 1}}));
}

}  // namespace
