#include "tests/CoreObjLib/Support/TestModel.h"

#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/Persistent/SQLite/DbMapper.h"

namespace Test {

using Core::Meta::ClassInfo;

namespace {

const Core::Meta::ClassRow kTestClasses[] = {
    COLVANE_CLASS_ROW(Test, Sample, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, SampleChild, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, SampleGrandChild, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, Hooked, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, Settings, Core::Meta::kReal, 0, kSettingsOid),
    COLVANE_CLASS_ROW(Test, Instrument, Core::Meta::kAbstract, 666),
    COLVANE_CLASS_ROW(Test, Futures, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, OptionContract, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, Message, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, Item, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, Holder, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, Node, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, TestAction, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, TestPrc, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, Deal, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, Basket, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, Leg, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, Note, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, Tagged, Core::Meta::kReal, 666),
};

template <class... T>
void InitializeAll()
{
    (ClassInfo<T>::Instance().Initialize(), ...);
}

template <class T>
void Register(Core::Persistent::IContext& context)
{
    context.RegisterMapper(ClassInfo<T>::Instance(), std::make_unique<Core::Persistent::DbMapper>());
}

template <class... T>
void Unlink()
{
    (ClassInfo<T>::Instance().SetMapper(nullptr), ...);
}

}  // namespace

void RegisterTestClasses(std::span<const Core::Meta::ClassRow> more)
{
    Core::Meta::RegisterProgramClasses();
    Core::Meta::RegisterClasses(kTestClasses);
    Core::Meta::RegisterClasses(more);
}

Core::IProcessPtr MakeProcess(const std::string& name, bool hidden)
{
    auto process = TestPrc::Create();
    process->Name = name;
    process->IsHidden = hidden;
    return process;
}

void InitTestClasses()
{
    RegisterTestClasses();
    InitializeAll<SampleGrandChild, Hooked, Settings, OptionContract, Message, Item, Holder, Node, TestAction, TestPrc,
                  Deal, Basket, Leg, Note, Tagged>();
}

const char* const kSchema =
    "CREATE TABLE [Deal] ([OID] text PRIMARY KEY NOT NULL, [Name] text, [Count] integer, [Shares] integer,"
    " [OrderID] integer, [Price] DOUBLE, [Money] DOUBLE, [Moment] DATETIME, [Enabled] BOOL, [Ref] text,"
    " [Side] text);"
    "CREATE TABLE [Instrument] ([OID] text PRIMARY KEY NOT NULL, [ClassName] text NOT NULL, [Ticker] text,"
    " [PriceStepPrice] DOUBLE, [LotVolume] integer, [Expiry] DATETIME, [Strike] DOUBLE, [Underlying] text);"
    "CREATE TABLE [Basket] ([OID] text PRIMARY KEY NOT NULL, [Name] text);"
    "CREATE TABLE [Leg] ([OID] text PRIMARY KEY NOT NULL, [Owner] text, [Instrument] text, [Qty] integer);"
    "CREATE TABLE [Tagged] ([OID] text PRIMARY KEY NOT NULL, [Name] text, [Qty] integer);";

int TestDbContext::CreateSchema()
{
    Connection().Exec(schema_);
    return 1;
}

TestDbContext& OpenDatabase(std::unique_ptr<TestDbContext>& holder, const std::string& path, const std::string& schema)
{
    InitTestClasses();
    holder = std::make_unique<TestDbContext>(path, schema);
    Register<Deal>(*holder);
    Register<Instrument>(*holder);
    Register<Futures>(*holder);
    Register<OptionContract>(*holder);
    Register<Basket>(*holder);
    Register<Leg>(*holder);
    Register<Tagged>(*holder);
    holder->Initialize();
    return *holder;
}

void CloseDatabase(std::unique_ptr<TestDbContext>& holder)
{
    if (!holder)
        return;
    holder->Shutdown();
    Unlink<Deal, Instrument, Futures, OptionContract, Basket, Leg, Tagged>();
    holder.reset();
}

}  // namespace Test
