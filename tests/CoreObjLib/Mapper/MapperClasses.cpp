#include "CoreObjLib/Mapper/MapperClasses.h"

#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/Persistent/SQLite/DbMapper.h"

namespace MapperTest {

using Core::Meta::ClassInfo;
namespace {

const Core::Meta::ClassRow kClasses[] = {
    COLVANE_CLASS_ROW(MapperTest, Deal, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(MapperTest, Security, Core::Meta::kAbstract, 666),
    COLVANE_CLASS_ROW(MapperTest, Future, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(MapperTest, OptionContract, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(MapperTest, Basket, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(MapperTest, Leg, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(MapperTest, Note, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(MapperTest, Tagged, Core::Meta::kReal, 666),
};

}  // namespace

const char* const kSchema =
    "CREATE TABLE [Deal] ([OID] text PRIMARY KEY NOT NULL, [Name] text, [Count] integer, [Shares] integer,"
    " [OrderID] integer, [Price] DOUBLE, [Money] DOUBLE, [Moment] DATETIME, [Enabled] BOOL, [Ref] text,"
    " [Side] text);"
    "CREATE TABLE [Security] ([OID] text PRIMARY KEY NOT NULL, [ClassName] text NOT NULL, [Ticker] text,"
    " [Step] DOUBLE, [Expiry] DATETIME, [Strike] DOUBLE, [Underlying] text);"
    "CREATE TABLE [Basket] ([OID] text PRIMARY KEY NOT NULL, [Name] text);"
    "CREATE TABLE [Leg] ([OID] text PRIMARY KEY NOT NULL, [Owner] text, [Instrument] text, [Qty] integer);"
    "CREATE TABLE [Tagged] ([OID] text PRIMARY KEY NOT NULL, [Name] text, [Qty] integer);";

int TestDbContext::CreateSchema()
{
    Connection().Exec(schema_);
    return 1;
}

template <class... T>
static void InitializeAll()
{
    (ClassInfo<T>::Instance().Initialize(), ...);
}

void InitClasses()
{
    Core::Meta::RegisterProgramClasses();
    Core::Meta::RegisterClasses(kClasses);
    InitializeAll<Deal, Security, Future, OptionContract, Basket, Leg, Note, Tagged>();
}

template <class T>
static void Register(Core::Persistent::IContext& context)
{
    context.RegisterMapper(ClassInfo<T>::Instance(), std::make_unique<Core::Persistent::DbMapper>());
}

TestDbContext& OpenDatabase(std::unique_ptr<TestDbContext>& holder, const std::string& path, const std::string& schema)
{
    InitClasses();
    holder = std::make_unique<TestDbContext>(path, schema);
    Register<Deal>(*holder);
    Register<Security>(*holder);
    Register<Future>(*holder);
    Register<OptionContract>(*holder);
    Register<Basket>(*holder);
    Register<Leg>(*holder);
    Register<Tagged>(*holder);
    holder->Initialize();
    return *holder;
}

template <class... T>
static void Unlink()
{
    (ClassInfo<T>::Instance().SetMapper(nullptr), ...);
}

void CloseDatabase(std::unique_ptr<TestDbContext>& holder)
{
    if (!holder)
        return;
    holder->Shutdown();
    Unlink<Deal, Security, Future, OptionContract, Basket, Leg, Tagged>();
    holder.reset();
}

}  // namespace MapperTest
