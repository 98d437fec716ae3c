// The session schedule as its module installs it: packet 33 reaches the
// singleton through the session's handler registry and sets every attribute.
#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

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
        Domain::ScheduleModule().install(session);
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
    EXPECT_EQ(Remote::SessionSchedule::InterClStateText(3), "<Unknown interclearing state>");
}

}  // namespace
