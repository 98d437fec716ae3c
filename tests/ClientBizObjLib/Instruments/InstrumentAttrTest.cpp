// The instrument link: resolved through the catalogue, held weakly, and a
// ticker that the catalogue does not know yet kept until its instrument
// arrives (a layout restored before login).
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/Futures.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/Persistent/XML/XmlMapperWriter.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/Instruments/Records.h"

namespace LinkTest {

class Holder final : public Core::BizObjImpl<Holder, Core::BizObj> {
public:
    Exchange::InstrumentAttr<Holder, Exchange::Instrument, 0> Ticker;

    int sets = 0;
    int resolutions = 0;

    static void DeclareAttrs(Decl& d)
    {
        d.Final();
        COLVANE_ATTR(d, Ticker).SetSetterHook(&Holder::OnSet).SetGetterHook(&Holder::OnResolved);
    }

private:
    void OnSet(std::shared_ptr<Exchange::Instrument>&) { ++sets; }
    void OnResolved(std::shared_ptr<Exchange::Instrument>&) { ++resolutions; }
};

}  // namespace LinkTest

namespace {

using namespace InstrumentsTest;
using LinkTest::Holder;

class InstrumentAttrTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterClasses();
        const Core::Meta::ClassRow rows[] = {COLVANE_CLASS_ROW(LinkTest, Holder, Core::Meta::kReal, Core::Meta::kLate)};
        Core::Meta::RegisterClasses(rows);
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
    }

    static std::shared_ptr<Exchange::Instrument> Arrive(const std::string& ticker)
    {
        Exchange::InstrumentProvider::GetInstance()->ApplyInstrumentList({Underlying(InstrumentType::Index, ticker)});
        return Exchange::FindInstrument(ticker);
    }

    static void SetKey(Holder& h, const std::string& ticker)
    {
        Core::Persistent::SimpleXMLMapper::SetLinkKey(h.Ticker, ticker);
    }

    static std::string Saved(Holder& h)
    {
        boost::property_tree::ptree element;
        Core::Persistent::XmlMapperWriter::SaveAttr(h.Ticker, "Ticker", element);
        return element.get("<xmlattr>.Ticker", std::string("<none>"));
    }
};

TEST_F(InstrumentAttrTest, KnownTickerResolvesOnceAndRunsTheGetterHookOnce)
{
    auto instrument = Arrive("LNK1");
    auto h = Holder::Create();
    SetKey(*h, "LNK1");
    EXPECT_EQ(h->Ticker.Get(), instrument);
    EXPECT_EQ(h->Ticker.Get(), instrument);
    EXPECT_EQ(h->resolutions, 1);
    EXPECT_EQ(h->sets, 0);  // setting a key notifies nothing
}

TEST_F(InstrumentAttrTest, TickerRestoredBeforeTheInstrumentIsKeptAndResolvesLater)
{
    auto h = Holder::Create();
    SetKey(*h, "LATE1");
    EXPECT_EQ(h->Ticker.Get(), nullptr);
    EXPECT_EQ(h->Ticker.Get(), nullptr);
    ASSERT_NE(h->Ticker.GetKey(), nullptr);
    EXPECT_EQ(h->Ticker.GetKey()->GetString(), "LATE1");
    EXPECT_EQ(Saved(*h), "LATE1");  // saved again unchanged

    auto instrument = Arrive("LATE1");
    EXPECT_EQ(h->Ticker.Get(), instrument);
    EXPECT_EQ(h->resolutions, 1);
}

TEST_F(InstrumentAttrTest, GetRequiredNamesTheTicker)
{
    auto h = Holder::Create();
    SetKey(*h, "MISSING9");
    try {
        h->Ticker.GetRequired();
        FAIL();
    } catch (const Core::QVExcept& e) {
        EXPECT_NE(std::string(e.what()).find("Empty assoc called in attribute Holder.Ticker:" + h->GetOID().ToString() +
                                             " (ticker='MISSING9')"),
                  std::string::npos)
            << e.what();
    }
    auto empty = Holder::Create();
    EXPECT_THROW(empty->Ticker.GetRequired(), Core::QVExcept);
    EXPECT_EQ(Saved(*empty), "<none>");
}

TEST_F(InstrumentAttrTest, SetNotifiesEveryTimeAndAnotherClassEmptiesTheLink)
{
    auto instrument = Arrive("LNK2");
    auto h = Holder::Create();
    int notified = 0;
    h->Ticker.Subscribe([&](const Core::IAttrChangedInfo&) { ++notified; });
    h->Ticker.Set(instrument);
    h->Ticker.Set(instrument);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(h->sets, 2);
    EXPECT_EQ(h->Ticker.GetKey()->GetString(), "LNK2");

    h->Ticker.SetObject(Holder::Create());
    EXPECT_EQ(h->Ticker.Get(), nullptr);
    EXPECT_TRUE(h->Ticker.IsEmpty());
    EXPECT_EQ(notified, 3);
    h->Ticker.Clear();
    EXPECT_EQ(notified, 4);
}

TEST_F(InstrumentAttrTest, LinkDoesNotKeepItsInstrumentAlive)
{
    auto h = Holder::Create();
    {
        auto loose = Exchange::Futures::Create();
        loose->Ticker.Set("LOOSE1");
        h->Ticker.Set(loose);
    }
    EXPECT_EQ(h->Ticker.Get(), nullptr);
}

}  // namespace
