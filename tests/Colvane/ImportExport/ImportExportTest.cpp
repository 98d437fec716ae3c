#include "Colvane/ImportExport/ImportExportPrc.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <thread>
#include <fstream>
#include <set>
#include <sstream>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "Colvane/Shell/XmlText.h"

#include "Colvane/AppClasses.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "tests/Colvane/Support/ChildProcess.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Persistent/IMapper.h"
#include "CoreObjLib/ProcessCall.h"
#include "tests/CoreObjLib/Support/TestSupport.h"

namespace IeTest {

class Tag final : public Core::BizObjImpl<Tag, Core::BizObj> {
public:
    Core::StringAttr<Tag, 0> Name;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Name); }
};

class Note : public Core::BizObjImpl<Note, Core::BizObj> {
public:
    Core::StringAttr<Note, 0> Text;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Text); }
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
        COLVANE_ATTR(d, Qty);
        COLVANE_ATTR(d, Lots);
        COLVANE_ATTR(d, Ref);
        COLVANE_ATTR(d, Price);
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, Expiry);
        COLVANE_ATTR(d, Active);
        COLVANE_ATTR(d, Side).AddValue(0, "Buy").AddValue(1, "Sell");
        COLVANE_ATTR(d, Origin);
        COLVANE_ATTR(d, Label).SetKeyAttr(&Tag::Name);
        COLVANE_ATTR(d, Notes);
        COLVANE_ATTR(d, Scratch, Core::Meta::NotStored);
    }
};

class SpreadLeg final : public Core::BizObjImpl<SpreadLeg, Leg> {
public:
    Core::DoubleAttr<SpreadLeg, 0> Ratio;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Ratio); }
};

// A note that needs its code.
class RuledNote final : public Core::BizObjImpl<RuledNote, Note> {
public:
    Core::StringAttr<RuledNote, 0> Code;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Code).AddNotEmptyRestriction(); }
};

// A leg whose quantity may not be negative.
class CheckedLeg final : public Core::BizObjImpl<CheckedLeg, Leg> {
public:
    void CheckUserRestrictions(std::vector<std::string>& messages) override
    {
        if (Qty.Get() < 0)
            messages.push_back("A checked leg can't be sold");
    }
};

class AbstractLeg : public Core::BizObjImpl<AbstractLeg, Leg, Core::Meta::ClassKind::Abstract> {};

class OnlyLeg final : public Core::BizObjImpl<OnlyLeg, Leg, Core::Meta::ClassKind::Singleton> {};

class Basket final : public Core::BizObjImpl<Basket, Core::BizObj> {
public:
    Core::StringAttr<Basket, 0> Name;
    Core::One2ManyAssocAttr<Basket, Leg, 1> Legs;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Name);
        COLVANE_ATTR(d, Legs);
    }
};

// A store of legs in memory that refuses a leg with the ticker "refused".
class LegStore final : public Core::Persistent::IMapper {
public:
    std::set<Core::Uuid> rows;
    bool Save(const std::shared_ptr<Core::IBizObj>& object) override
    {
        if (object->GetAttr("Ticker").GetString() == "refused")
            return false;
        rows.insert(object->GetOID());
        return true;
    }
    int Delete(const Core::ICondition& condition) override
    {
        const auto& byOid = static_cast<const Core::AttrCondition&>(condition);
        return static_cast<int>(rows.erase(byOid.GetValue()->GetUuid()));
    }
    int Load(const Core::ICondition&, std::vector<std::shared_ptr<Core::IBizObj>>&, int,
             const Core::Persistent::OrderList*) override
    {
        return 0;
    }
    std::int64_t Aggregate(Core::Persistent::AggregateKind, std::uint8_t, const Core::ICondition&) override
    {
        return 0;
    }
    void Init() override {}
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
        TestSupport::Use<CheckedLeg>("IeCheckedLeg");
        TestSupport::Use<RuledNote>("IeRuledNote");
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

TEST_F(ImportExportTest, HostileFilesAreRefusedWholeAndNeverCrash)
{
    const std::string loading = "error loading xml file";
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    const std::string leg = "<BizObj ClassName=\"IeLeg\" Qty=\"1\"/>";
    std::string many;
    for (std::size_t i = 0; i <= Colvane::kMaxXmlNodes; ++i)
        many += "<e/>";
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        // Nesting that would exhaust the reader's stack, also behind a
        // declaration the reader skips at its first '>'.
        {"<Vanterill>" + leg + deep + "</Vanterill>", loading},
        {"<!x [><Vanterill>" + leg + deep + "</Vanterill>", loading},
        // ... or behind quotes that open no value (part of a name).
        {"<Vanterill>" + leg + "<a\">" + deep + "<c\"></Vanterill>", loading},
        // More elements than the tree may hold, however small the file.
        {"<Vanterill>" + many + "</Vanterill>", loading},
        // A character reference to U+0000 would put a NUL into the value.
        {"<Vanterill><BizObj ClassName=\"IeLeg\" Ticker=\"a&#0;b\"/></Vanterill>", loading},
        // Not UTF-8: an overlong '/', a Latin-1 byte, a surrogate; and UTF-16.
        {"<Vanterill><BizObj ClassName=\"IeLeg\" Ticker=\"\xC0\xAF\"/></Vanterill>", loading},
        {"<Vanterill><BizObj ClassName=\"IeLeg\" Ticker=\"Caf\xE9\"/></Vanterill>", loading},
        {"<Vanterill><BizObj ClassName=\"IeLeg\" Ticker=\"\xED\xA0\x80\"/></Vanterill>", loading},
        {std::string("\xFF\xFE<\0V\0a\0n\0", 10), loading},
        // Numbers that are no prices, and dates off the calendar.
        {leg + "<BizObj ClassName=\"IeLeg\" Price=\"nan\"/>",
         "object 2 ('IeLeg'), attribute 'Price': wrong value 'nan'"},
        {leg + "<BizObj ClassName=\"IeLeg\" Price=\"-inf\"/>",
         "object 2 ('IeLeg'), attribute 'Price': wrong value '-inf'"},
        {leg + "<BizObj ClassName=\"IeLeg\" Price=\"1e999\"/>",
         "object 2 ('IeLeg'), attribute 'Price': wrong value '1e999'"},
        {leg + "<BizObj ClassName=\"IeLeg\" Ref=\"9223372036854775808\"/>",
         "object 2 ('IeLeg'), attribute 'Ref': wrong value '9223372036854775808'"},
    };
    auto basket = NewBasket();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        Write(c.text.starts_with("<Vanterill>") || c.text.starts_with("\xFF")
                  ? c.text
                  : "<Vanterill>" + c.text + "</Vanterill>");
        EXPECT_EQ(Import(basket, false), std::vector<std::string>{"Can't import from '" + file + "' - " + c.message});
        EXPECT_EQ(basket->Legs.GetCount(), 0u);
    }

    // A document type's entities are never expanded.
    Write("<!DOCTYPE Vanterill [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
          "<Vanterill><BizObj ClassName=\"IeLeg\" Ticker=\"&b;\"/></Vanterill>");
    Import(basket);
    ASSERT_EQ(basket->Legs.GetCount(), 1u);
    EXPECT_EQ(basket->Legs.GetObjectAt(0)->GetAttr("Ticker").GetString(), "&b;");
}

TEST_F(ImportExportTest, OnlyARegularFileOfSaneSizeIsRead)
{
    auto basket = NewBasket();
    const auto refused = [&] {
        return std::vector<std::string>{"Can't import from '" + file + "' - error loading xml file"};
    };

    // A folder.
    file = dir.Path().string();
    EXPECT_EQ(Import(basket, false), refused());

    // A pipe: the import must not wait for a writer, nor read what one sends.
    file = (dir / "pipe.xml").string();
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    std::thread writer([path = file] {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int fd = ::open(path.c_str(), O_WRONLY);  // waits for a reader
        if (fd >= 0) {
            const std::string text = "<Vanterill><BizObj ClassName=\"IeLeg\"/></Vanterill>";
            [[maybe_unused]] const auto n = ::write(fd, text.data(), text.size());
            ::close(fd);
        }
    });
    EXPECT_EQ(Import(basket, false), refused());
    // Releases the writer if the import never opened the pipe.
    const int release = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (release >= 0)
        ::close(release);
    EXPECT_EQ(basket->Legs.GetCount(), 0u);

    // A file beyond the limit (sparse: a well-formed start, then zeros).
    file = (dir / "huge.xml").string();
    Write("<Vanterill/>");
    std::filesystem::resize_file(file, Visual::ImportExportMgr::kMaxFileBytes + 1);
    EXPECT_EQ(Import(basket, false), refused());
    std::filesystem::remove(file);
}

TEST_F(ImportExportTest, AFailedExportLeavesTheOldFileAsItWas)
{
    Write("old content");
    std::vector<Core::IBizObjPtr> many;
    for (int i = 0; i < 200; ++i)
        many.push_back(FullLeg());

    // The disk fills up (a file size limit) half way through the file.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto messages = Export(many, false);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(messages, std::vector<std::string>{"Can't export to '" + file + "' - error writing file"});
    EXPECT_EQ(Read(), "old content");

    // A folder in the way is left alone.
    const std::string folder = (dir / "folder.xml").string();
    std::filesystem::create_directory(folder);
    file = folder;
    EXPECT_EQ(Export(many, false), std::vector<std::string>{"Can't export to '" + file + "' - error writing file"});
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // A good export replaces the file whole, keeps its permissions, and
    // leaves nothing else behind.
    file = (dir / "legs.xml").string();
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    Export({FullLeg()});
    EXPECT_TRUE(Read().starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Vanterill><BizObj"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.xml", "legs.xml"}));
}

TEST_F(ImportExportTest, AFileGoesInWholeOrNotAtAll)
{
    IeTest::LegStore store;
    Core::Meta::ClassInfo<Leg>::Instance().SetMapper(&store);
    Core::Meta::ClassInfo<CheckedLeg>::Instance().SetMapper(&store);
    struct Unset {
        ~Unset()
        {
            Core::Meta::ClassInfo<Leg>::Instance().SetMapper(nullptr);
            Core::Meta::ClassInfo<CheckedLeg>::Instance().SetMapper(nullptr);
        }
    } unset;
    auto basket = NewBasket();
    const std::string good = "<BizObj ClassName=\"IeLeg\" Ticker=\"A\"/><BizObj ClassName=\"IeCheckedLeg\" Qty=\"2\"/>";
    struct Case {
        std::string objects;
        std::string message;
    };
    const Case cases[] = {
        // An object that breaks its class's rule, or one of the objects it
        // owns does: nothing reaches the store.
        {good + "<BizObj ClassName=\"IeCheckedLeg\" Qty=\"-1\"/>", "A checked leg can't be sold"},
        {good +
             "<BizObj ClassName=\"IeLeg\"><Assoc Name=\"Notes\"><BizObj ClassName=\"IeRuledNote\"/></Assoc></BizObj>",
         "Value of 'Code' should not be empty"},
        // The store refuses the third: the two before it are taken back.
        {good + "<BizObj ClassName=\"IeLeg\" Ticker=\"refused\"/><BizObj ClassName=\"IeLeg\"/>",
         "object 3: the store refused it; nothing was imported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objects);
        Write("<?xml version=\"1.0\"?><Vanterill>" + c.objects + "</Vanterill>");
        EXPECT_EQ(Import(basket, false), std::vector<std::string>{"Can't import from '" + file + "' - " + c.message});
        EXPECT_EQ(basket->Legs.GetCount(), 0u);
        EXPECT_TRUE(store.rows.empty());
        EXPECT_EQ(basket->GetMode(), Core::bomWork);
    }
    Write("<?xml version=\"1.0\"?><Vanterill>" + good + "</Vanterill>");
    EXPECT_EQ(Import(basket),
              std::vector<std::string>{"2 objects have successfully imported from file '" + file + "'."});
    EXPECT_EQ(basket->Legs.GetCount(), 2u);
    EXPECT_EQ(store.rows.size(), 2u);
}

}  // namespace
