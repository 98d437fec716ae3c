#include "ClientBizObjLib/Accounting/PositionRequests.h"

#include <cmath>

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/ProcessCall.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Decimal.h"
#include "Protocol/Packets/Enums.h"
#include "Protocol/Session/ServerPort.h"

namespace Exchange {

namespace {

std::shared_ptr<Position> FirstPosition(const std::vector<Core::IBizObjPtr>& selection)
{
    return selection.empty() ? nullptr : std::dynamic_pointer_cast<Position>(selection.front());
}

// The money processor of the position's account: the requests about the
// position go through it.
std::shared_ptr<MoneyProcessor> ProcessorOf(const Position& position)
{
    std::shared_ptr<MoneyProcessor> processor = position.Account.GetChecked()->GetProcessor();
    if (!processor)
        QV_THROW("Not connected to the server");
    return processor;
}

std::string Trimmed(const std::string& text)
{
    constexpr const char* kBlanks = " \t\n\r\f\v";
    const auto last = text.find_last_not_of(kBlanks);
    if (last == std::string::npos)
        return {};
    return text.substr(text.find_first_not_of(kBlanks), last - text.find_first_not_of(kBlanks) + 1);
}

template <class Owner>
void RegisterSend(Core::Meta::IClassInfo& info,
                  bool (Owner::*send)(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&))
{
    auto process = Core::InnerProcess::Make<Owner>(send);
    process->Name = "Send";
    process->visualActionClass = "CloseFormAction";
    info.RegisterProcess(process);
}

}  // namespace

// --- Position groups -----------------------------------------------------------

void ChangePosGroupObj::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, NewGroup).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Pos);
    RegisterSend(d.GetClassInfo(), &ChangePosGroupObj::Send);
}

bool ChangePosGroupObj::Send(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    COLVANE_DCHECK_UI_THREAD();
    const std::string name = Trimmed(NewGroup.Get());
    std::shared_ptr<Position> position = Pos.GetChecked();
    if (name.empty() || name == position->Group.Get()) {
        messages.emplace_back("Wrong position group name");
        return false;
    }
    const std::string ticker = position->GetChecked()->Ticker.Get();
    const std::string account = position->Account.GetChecked()->Number.Get();
    ProcessorOf(*position)->ChangePositionGroup(account, ticker, name);
    return true;
}

bool ChangePosGroupPrc::IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>& selection)
{
    return selection.size() == 1;
}

std::shared_ptr<Core::VisualAction> ChangePosGroupPrc::CreateVisualAction()
{
    return Core::MakeVisualAction("ShowFormAction");
}

Core::IBizObjPtr ChangePosGroupPrc::GetTargetObject(Core::ProcessCall& call)
{
    auto position = FirstPosition(call.selection);
    if (!position)
        QV_THROW("Change position group needs a position");
    auto obj = ChangePosGroupObj::Create();
    obj->Pos.Set(position);
    obj->NewGroup = position->Group.Get();
    obj->SetMode(Core::bomWork);
    return obj;
}

bool ChangePosGroupPrc::Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    return true;
}

bool RemovePosFromGroupPrc::IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>& selection)
{
    auto position = FirstPosition(selection);
    return position && !position->Group.Get().empty();
}

bool RemovePosFromGroupPrc::Run(Core::ProcessCall& call, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    COLVANE_DCHECK_UI_THREAD();
    for (const Core::IBizObjPtr& obj : call.selection) {
        auto position = std::dynamic_pointer_cast<Position>(obj);
        if (!position)
            continue;
        const std::string ticker = position->GetChecked()->Ticker.Get();
        const std::string account = position->Account.GetChecked()->Number.Get();
        ProcessorOf(*position)->ChangePositionGroup(account, ticker, {});
    }
    return true;
}

// --- Expiration requests -------------------------------------------------------

void ExpirationRequestObj::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Shares);
    COLVANE_ATTR(d, Pos);
    RegisterSend(d.GetClassInfo(), &ExpirationRequestObj::Send);
}

bool ExpirationRequestObj::Send(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    COLVANE_DCHECK_UI_THREAD();
    const double shares = Shares.Get();
    std::shared_ptr<Position> position = Pos.GetChecked();
    // Whole contracts only, from 1 to what the position holds (a NaN fails
    // every comparison, so it is refused too).
    if (!(shares >= 1 && shares <= position->Shares.Get() && shares == std::floor(shares))) {
        messages.emplace_back("Wrong shares count");
        return false;
    }
    const std::string ticker = position->GetChecked()->Ticker.Get();
    const std::string account = position->Account.GetChecked()->Number.Get();
    Remote::CallServer(ProcessorOf(*position)->Server(),
                       Remote::Calls::RequestExpiration{account, ticker, Remote::SharesToWire(shares)});
    return true;
}

bool ExpirationRequestPrc::IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>& selection)
{
    auto position = FirstPosition(selection);
    if (!position)
        return false;
    auto instrument = position->Ticker.Get();
    return instrument && instrument->GetTypeCode() == static_cast<int>(InstrumentType::Option) &&
        position->Shares.Get() > 0;
}

std::shared_ptr<Core::VisualAction> ExpirationRequestPrc::CreateVisualAction()
{
    return Core::MakeVisualAction("ShowFormAction");
}

Core::IBizObjPtr ExpirationRequestPrc::GetTargetObject(Core::ProcessCall& call)
{
    auto position = FirstPosition(call.selection);
    if (!position)
        QV_THROW("Expiration request needs a position");
    auto obj = ExpirationRequestObj::Create();
    obj->Pos.Set(position);
    obj->Shares = position->Shares.Get();
    obj->SetMode(Core::bomWork);
    return obj;
}

bool ExpirationRequestPrc::Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    return true;
}

}  // namespace Exchange
