// A message of the message centre written through the XML mapper and read
// back whole.
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "Colvane/Remote/MessageCenter.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/Persistent/XML/XmlMapperWriter.h"
#include "tests/Colvane/Support/ShellSupport.h"

namespace {

TEST(Message, EveryAttributeTravelsThroughTheXmlMapper)
{
    ShellTest::StartClasses();
    auto message = Remote::Message::Create();
    message->MsgID = 4711;
    message->Moment = boost::posix_time::time_from_string("2026-03-02 09:15:30");
    message->Urgency = 2;
    message->Status = 1;
    message->Text = "Margin call on A-1";
    message->Source = "risk";
    message->Target = "trader";

    boost::property_tree::ptree element;
    Core::Persistent::XmlMapperWriter::SaveObject(*message, element);
    auto back = Remote::Message::Create();
    Core::Persistent::SimpleXMLMapper::LoadObject(element, back);
    EXPECT_EQ(back->MsgID.Get(), 4711);
    EXPECT_EQ(back->Moment.Get(), message->Moment.Get());
    EXPECT_EQ(back->Urgency.Get(), 2);
    EXPECT_EQ(back->Status.Get(), 1);
    EXPECT_EQ(back->Text.Get(), "Margin call on A-1");
    EXPECT_EQ(back->Source.Get(), "risk");
    EXPECT_EQ(back->Target.Get(), "trader");
}

}  // namespace
