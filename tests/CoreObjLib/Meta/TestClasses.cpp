#include "TestClasses.h"

#include "CoreObjLib/Meta/ClassInfo.h"

namespace Test {

using Core::Meta::ClassRegistrar;

static const ClassRegistrar<Sample> sampleRegistrar("Sample", 666);
static const ClassRegistrar<SampleChild> sampleChildRegistrar("SampleChild", 666);
static const ClassRegistrar<SampleGrandChild> sampleGrandChildRegistrar("SampleGrandChild", 666);
static const ClassRegistrar<Hooked> hookedRegistrar("Hooked", 666);
static const ClassRegistrar<Settings> settingsRegistrar("Settings", 0, kSettingsOid);
static const ClassRegistrar<Instrument> instrumentRegistrar("Instrument", 666);
static const ClassRegistrar<Futures> futuresRegistrar("Futures", 666);
static const ClassRegistrar<Message> messageRegistrar("Message", 666);
static const ClassRegistrar<Item> itemRegistrar("Item", 666);
static const ClassRegistrar<Holder> holderRegistrar("Holder", 666);
static const ClassRegistrar<Node> nodeRegistrar("Node", 666);
static const ClassRegistrar<TestAction> testActionRegistrar("TestAction", 666);
static const ClassRegistrar<TestPrc> testPrcRegistrar("TestPrc", 666);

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
    InitializeAll<SampleGrandChild, Hooked, Settings, Futures, Message, Item, Holder, Node, TestAction, TestPrc>();
}

std::string MessageOf(const Core::QVExcept& e)
{
    const std::string& text = e.message;
    const auto pos = text.find(") ");
    return pos == std::string::npos ? text : text.substr(pos + 2);
}

}  // namespace Test
