#include "Colvane/ImportExport/ImportExportPrc.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "Colvane/Shell/AppClasses.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "Colvane/Support/ChildProcess.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/Support/TestSupport.h"

namespace IeTest {

class Tag final : public Core::BizObjImpl<Tag, Core::BizObj> {
public:
    Core::StringAttr<Tag, 0> Name;
    static void DeclareAttrs(Decl& d) { d.Attr(&Tag::Name, "Name"); }
};

class Note final : public Core::BizObjImpl<Note, Core::BizObj> {
public:
    Core::StringAttr<Note, 0> Text;
    static void DeclareAttrs(Decl& d) { d.Attr(&Note::Text, "Text"); }
};

class Leg : public Core::BizObjImpl<Leg, Core::BizObj> {
public:
    Core::IntAttr<Leg, 0> Qty;
    Core::LongAttr<Leg, 1> Lots;
    Core::Int64Attr<Leg, 2> Ref;
    Core::DoubleAttr<Leg, 3> Price;
    Core::StringAttr<Leg, 4> Ticker;
    Core::DateTimeAttr<Leg, 5> Expiry;
    Core::BoolAttr<Leg, 6> Active;
    Core::SelectAttr<Leg, 7> Side;
    Core::UuidAttr<Leg, 8> Origin;
    Core::One2OneAssocAttr<Leg, Tag, Core::HoldStrong, 9> Label;
    Core::One2ManyAssocAttr<Leg, Note, 10> Notes;
    Core::StringAttr<Leg, 11> Scratch;  // not stored

    static void DeclareAttrs(Decl& d)
    {
        d.Attr(&Leg::Qty, "Qty");
        d.Attr(&Leg::Lots, "Lots");
        d.Attr(&Leg::Ref, "Ref");
        d.Attr(&Leg::Price, "Price");
        d.Attr(&Leg::Ticker, "Ticker");
        d.Attr(&Leg::Expiry, "Expiry");
        d.Attr(&Leg::Active, "Active");
        d.Attr(&Leg::Side, "Side").AddValue(0, "Buy").AddValue(1, "Sell");
        d.Attr(&Leg::Origin, "Origin");
        d.Attr(&Leg::Label, "Label").SetKeyAttr(&Tag::Name);
        d.Attr(&Leg::Notes, "Notes");
        d.Attr(&Leg::Scratch, "Scratch", Core::Meta::NotStored);
    }
};

class SpreadLeg final : public Core::BizObjImpl<SpreadLeg, Leg> {
public:
    Core::DoubleAttr<SpreadLeg, 0> Ratio;
    static void DeclareAttrs(Decl& d) { d.Attr(&SpreadLeg::Ratio, "Ratio"); }
};

class AbstractLeg : public Core::BizObjImpl<AbstractLeg, Leg, Core::Meta::ClassKind::Abstract> {};

class OnlyLeg final : public Core::BizObjImpl<OnlyLeg, Leg, Core::Meta::ClassKind::Singleton> {};

class Basket final : public Core::BizObjImpl<Basket, Core::BizObj> {
public:
    Core::StringAttr<Basket, 0> Name;
    Core::One2ManyAssocAttr<Basket, Leg, 1> Legs;
    static void DeclareAttrs(Decl& d)
    {
        d.Attr(&Basket::Name, "Name");
        d.Attr(&Basket::Legs, "Legs");
    }
};

}  // namespace IeTest

namespace {

using namespace IeTest;
using boost::posix_time::time_from_string;

struct ImportExportTest : ::testing::Test {
    ColvaneTest::TempDir dir;
    std::string file = (dir / "legs.xml").string();
    std::shared_ptr<Visual::ImportExportPrc> exporter = Visual::ImportExportPrc::Create();
    std::shared_ptr<Visual::ImportExportPrc> importer = Visual::ImportExportPrc::Create();

    static void SetUpTestSuite()
    {
        Colvane::RegisterAllClasses();
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
        TestSupport::Use<Tag>("IeTag");
        TestSupport::Use<Note>("IeNote");
        TestSupport::Use<Leg>("IeLeg");
        TestSupport::Use<SpreadLeg>("IeSpreadLeg");
        TestSupport::Use<AbstractLeg>("IeAbstractLeg");
        if (!Core::Meta::BizObjFactory::Instance().FindClassInfo("IeOnlyLeg", false)) {
            auto& info = Core::Meta::ClassInfo<OnlyLeg>::Instance();
            info.SetSingletonOID("0123456789abcdef01234567");
            info.Register("IeOnlyLeg", false, 0);
            info.Initialize();
        }
        TestSupport::Use<Basket>("IeBasket");
    }

    ImportExportTest()
    {
        exporter->Name = "Export";
        importer->Name = "Import";
        importer->IsImport = true;
        importer->Import2AttrPath = "Legs";
    }

    std::vector<std::string> Export(const std::vector<Core::IBizObjPtr>& selection, bool expect = true)
    {
        Core::ProcessCall call("IeLeg", selection, nullptr, 0);
        auto mgr = std::static_pointer_cast<Visual::ImportExportMgr>(exporter->GetTargetObject(call));
        mgr->FileName = file;
        std::vector<std::string> messages;
        EXPECT_EQ(exporter->Run(call, mgr, messages), expect);
        return messages;
    }
    std::vector<std::string> Import(const std::shared_ptr<Basket>& basket, bool expect = true)
    {
        Core::ProcessCall call("IeBasket", {}, basket, 0);
        auto mgr = std::static_pointer_cast<Visual::ImportExportMgr>(importer->GetTargetObject(call));
        mgr->FileName = file;
        std::vector<std::string> messages;
        EXPECT_EQ(importer->Run(call, mgr, messages), expect);
        return messages;
    }
    void Write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::string Read() const
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::shared_ptr<Basket> NewBasket()
    {
        auto basket = Basket::Create();
        basket->Legs.MarkLoaded();
        basket->SetMode(Core::bomWork);
        return basket;
    }
};

std::shared_ptr<Leg> FullLeg()
{
    auto leg = SpreadLeg::Create();
    leg->Qty = -3;
    leg->Lots = 7;
    leg->Ref = 9'000'000'000'123LL;
    leg->Price = 0.1;
    leg->Ticker = "RIZ6 <&\"'>";
    leg->Expiry = time_from_string("2026-12-15 18:45:00");
    leg->Active = true;
    leg->Side.SetValueId(1);
    leg->Origin = Core::Uuid::Parse("00112233445566778899aabb");
    auto tag = Tag::Create();
    tag->Name = "hedge";
    leg->Label.Set(tag);
    leg->Notes.MarkLoaded();
    for (const char* text : {"first", "second"}) {
        auto note = Note::Create();
        note->Text = text;
        leg->Notes.AddObject(note);
    }
    leg->Scratch = "not written";
    leg->Ratio = 1.5;
    return leg;
}

TEST_F(ImportExportTest, ExportThenImportRoundTripsEveryAttributeType)
{
    auto leg = FullLeg();
    auto plain = Leg::Create();  // empty values are left out; a choice never is
    plain->Notes.MarkLoaded();
    EXPECT_EQ(Export({leg, plain}),
              std::vector<std::string>{"2 objects have successfully exported to the file '" + file + "'."});
    const std::string text = Read();
    EXPECT_EQ(
        text,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Vanterill><BizObj ClassName=\"IeSpreadLeg\" Qty=\"-3\" "
        "Lots=\"7\" Ref=\"9000000000123\" Price=\"0.10000000000000001\" Ticker=\"RIZ6 &lt;&amp;&quot;&apos;&gt;\" "
        "Expiry=\"20261215 18:45:00\" Active=\"true\" Side=\"Sell\" Origin=\"00112233445566778899aabb\" "
        "Label=\"hedge\" Ratio=\"1.5\"><Assoc Name=\"Notes\"><BizObj ClassName=\"IeNote\" Text=\"first\"/>"
        "<BizObj ClassName=\"IeNote\" Text=\"second\"/></Assoc></BizObj><BizObj ClassName=\"IeLeg\" Side=\"Buy\"/>"
        "</Vanterill>");

    auto basket = NewBasket();
    EXPECT_EQ(Import(basket),
              std::vector<std::string>{"2 objects have successfully imported from file '" + file + "'."});
    ASSERT_EQ(basket->Legs.GetCount(), 2u);
    auto copy = std::dynamic_pointer_cast<SpreadLeg>(basket->Legs.GetObjectAt(0));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->GetOID(), leg->GetOID());
    EXPECT_EQ(copy->GetMode(), Core::bomWork);
    EXPECT_EQ(copy->Qty.Get(), -3);
    EXPECT_EQ(copy->Lots.Get(), 7);
    EXPECT_EQ(copy->Ref.Get(), 9'000'000'000'123LL);
    EXPECT_EQ(copy->Price.Get(), 0.1);
    EXPECT_EQ(copy->Ticker.Get(), "RIZ6 <&\"'>");
    EXPECT_EQ(copy->Expiry.Get(), leg->Expiry.Get());
    EXPECT_TRUE(copy->Active.Get());
    EXPECT_EQ(copy->Side.GetValueText(), "Sell");
    EXPECT_EQ(copy->Origin.Get(), leg->Origin.Get());
    ASSERT_NE(copy->Label.GetKey(), nullptr);
    EXPECT_EQ(copy->Label.GetKey()->GetString(), "hedge");
    EXPECT_EQ(copy->Ratio.Get(), 1.5);
    EXPECT_EQ(copy->Scratch.Get(), "");
    ASSERT_EQ(copy->Notes.GetCount(), 2u);
    EXPECT_EQ(copy->Notes.GetObjectAt(1)->GetAttr("Text").GetString(), "second");
    EXPECT_EQ(basket->Legs.GetObjectAt(1)->GetClassName(), "IeLeg");

    // Importing again adds the objects again.
    Import(basket);
    EXPECT_EQ(basket->Legs.GetCount(), 4u);
}

TEST_F(ImportExportTest, ABadFileIsRefusedWholeWithTheObjectAndAttributeThatFailed)
{
    const std::string good = "<BizObj ClassName=\"IeLeg\" Qty=\"1\"/>";
    struct Case {
        std::string objects;
        std::string message;
    };
    const Case cases[] = {
        {good + "<BizObj ClassName=\"IeOnlyLeg\"/>",
         "object 2: class 'IeOnlyLeg' can't be imported into a collection of 'IeLeg'"},
        {good + "<BizObj ClassName=\"IeNote\" Text=\"x\"/>",
         "object 2: class 'IeNote' can't be imported into a collection of 'IeLeg'"},
        {good + "<BizObj ClassName=\"IeAbstractLeg\"/>",
         "object 2: class 'IeAbstractLeg' can't be imported into a collection of 'IeLeg'"},
        {good + "<BizObj ClassName=\"ImportExportPrc\"/>",
         "object 2: class 'ImportExportPrc' can't be imported into a collection of 'IeLeg'"},
        {good + "<BizObj ClassName=\"Settings\"/>",
         "object 2: class 'Settings' can't be imported into a collection of 'IeLeg'"},
        {good + "<BizObj ClassName=\"NoSuchClass\"/>", "object 2: class 'NoSuchClass' not found"},
        {good + "<BizObj Qty=\"1\"/>", "object 2: attribute 'ClassName' missing"},
        {good + "<BizObj ClassName=\"IeLeg\" Qty=\"12x\"/>", "object 2 ('IeLeg'), attribute 'Qty': wrong value '12x'"},
        {"<BizObj ClassName=\"IeLeg\" Price=\"abc\"/>", "object 1 ('IeLeg'), attribute 'Price': wrong value 'abc'"},
        {"<BizObj ClassName=\"IeLeg\" Qty=\"99999999999\"/>",
         "object 1 ('IeLeg'), attribute 'Qty': wrong value '99999999999'"},
        {"<BizObj ClassName=\"IeLeg\" Active=\"yes\"/>", "object 1 ('IeLeg'), attribute 'Active': wrong value 'yes'"},
        {"<BizObj ClassName=\"IeLeg\" Side=\"Short\"/>",
         "object 1 ('IeLeg'), attribute 'Side': Value 'Short' not register for attribute 'Side' of object 'IeLeg'"},
        {"<BizObj ClassName=\"IeLeg\" Origin=\"xyz\"/>", "object 1 ('IeLeg'), attribute 'Origin': wrong value 'xyz'"},
        {good + "<BizObj ClassName=\"IeLeg\"><Assoc Name=\"Notes\"><BizObj ClassName=\"IeLeg\"/></Assoc></BizObj>",
         "object 2/Notes/1: class 'IeLeg' can't be imported into a collection of 'IeNote'"},
        {"<BizObj ClassName=\"IeLeg\"><Assoc><BizObj ClassName=\"IeNote\"/></Assoc></BizObj>",
         "object 1 ('IeLeg'): an 'Assoc' without 'Name'"},
    };
    auto basket = NewBasket();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objects);
        Write("<?xml version=\"1.0\"?><Vanterill>" + c.objects + "</Vanterill>");
        EXPECT_EQ(Import(basket, false), std::vector<std::string>{"Can't import from '" + file + "' - " + c.message});
        EXPECT_EQ(basket->Legs.GetCount(), 0u);
        EXPECT_EQ(basket->GetMode(), Core::bomWork);
    }
}

TEST_F(ImportExportTest, FileFailuresAndConfigurationErrors)
{
    auto basket = NewBasket();
    EXPECT_EQ(Import(basket, false),
              std::vector<std::string>{"Can't import from '" + file + "' - error loading xml file"});
    Write("<Vanterill><BizObj");
    EXPECT_EQ(Import(basket, false),
              std::vector<std::string>{"Can't import from '" + file + "' - error loading xml file"});
    Write("<Other><BizObj ClassName=\"IeLeg\"/></Other>");
    EXPECT_EQ(Import(basket, false),
              std::vector<std::string>{"Can't import from '" + file + "' - root tag 'Vanterill' not found"});
    Write("<Vanterill><Other/></Vanterill>");
    EXPECT_EQ(Import(basket),
              std::vector<std::string>{"0 objects have successfully imported from file '" + file + "'."});
    EXPECT_EQ(basket->Legs.GetCount(), 0u);

    importer->Import2AttrPath = "Name";
    EXPECT_QV_THROW(Import(basket), "Wrong Import2AttrPath='Name'");

    file = (dir / "missing" / "out.xml").string();
    EXPECT_EQ(Export({FullLeg()}, false),
              std::vector<std::string>{"Can't export to '" + file + "' - error writing file"});

    importer->Import2AttrPath = "";
    importer->SetObjectClassInfo(&Core::Meta::ClassInfo<Basket>::Instance());
    EXPECT_QV_THROW(importer->CheckInit(), "Object 'IeBasket', Process 'Import' - attribute 'Import2AttrPath' not set");
    exporter->CheckInit();

    EXPECT_TRUE(importer->IsAvailable(nullptr, {}));
    EXPECT_FALSE(exporter->IsAvailable(nullptr, {}));
    EXPECT_TRUE(exporter->IsAvailable(nullptr, {FullLeg()}));
}

}  // namespace
