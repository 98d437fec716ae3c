#include "TestClasses.h"

#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/Meta/Registration.h"

namespace Test {

namespace {

const Core::Meta::ClassRow kTestClasses[] = {
    COLVANE_CLASS_ROW(Test, Sample, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, SampleChild, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, SampleGrandChild, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, Hooked, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, Settings, Core::Meta::kReal, 0, kSettingsOid),
    COLVANE_CLASS_ROW(Test, Instrument, Core::Meta::kAbstract, 666),
    COLVANE_CLASS_ROW(Test, Futures, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, Message, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, Item, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, Holder, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, Node, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, TestAction, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Test, TestPrc, Core::Meta::kReal, 666),
};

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

template <class... T>
static void InitializeAll()
{
    (Core::Meta::ClassInfo<T>::Instance().Initialize(), ...);
}

void InitTestClasses()
{
    RegisterTestClasses();
    InitializeAll<SampleGrandChild, Hooked, Settings, Futures, Message, Item, Holder, Node, TestAction, TestPrc>();
}

}  // namespace Test
