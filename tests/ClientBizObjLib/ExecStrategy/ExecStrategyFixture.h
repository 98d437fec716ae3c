#pragma once
// The strategy tests: the accounts' fixture (catalogue, accounts, orders and
// a server port of the test's own) with the strategy module installed, the
// calls the strategies send, the answers the server gives to the two-way
// calls (at once, or held until the test gives them), the message-centre
// lines and the error boxes shown.
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ClientBizObjLib/ExecStrategy/LimitStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/Module.h"
#include "ClientBizObjLib/ExecStrategy/StrategyLogViewer.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/Process/UiHost.h"
#include "tests/ClientBizObjLib/Accounting/AccountingFixture.h"

namespace ExecStrategyTest {

// The program's drop on the strategy list, which the module's metadata
// names (the program registers its own): parsed, never run here.
class DropOnStrategyProcessorPrc final : public Core::BizObjImpl<DropOnStrategyProcessorPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};

// The program's drop on a strategy and its drag, which the module's metadata
// names: parsed, never run here.
class DropOnStrategyPrc final : public Core::BizObjImpl<DropOnStrategyPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};
class DragPrc final : public Core::BizObjImpl<DragPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};

using ExecStrategy::IClientView;
using ExecStrategy::LimitStrategyView;
using ExecStrategy::StrategyLogViewer;
using ExecStrategy::StrategyProcessor;

class ExecStrategyFixture : public AccountingTest::AccountingFixture {
protected:
    static void SetUpTestSuite()
    {
        AccountingFixture::SetUpTestSuite();
        static const bool registered = [] {
            Core::Meta::RegisterClasses(Domain::ExecStrategyClasses());
            static const Core::Meta::ClassRow program[] = {
                COLVANE_CLASS_ROW(ExecStrategyTest, DropOnStrategyProcessorPrc, Core::Meta::kReal, Core::Meta::kLate),
                COLVANE_CLASS_ROW(ExecStrategyTest, DropOnStrategyPrc, Core::Meta::kReal, Core::Meta::kLate),
                COLVANE_CLASS_ROW(ExecStrategyTest, DragPrc, Core::Meta::kReal, Core::Meta::kLate)};
            Core::Meta::RegisterClasses(program);
            auto& factory = Core::Meta::BizObjFactory::Instance();
            factory.InitializeClasses();
            // The program's own metadata, of which the module's leg process
            // takes its question.
            factory.LoadMetainfo(R"(<Metainfo><Object Class="DeletePrc"><Strings>)"
                                 R"(<String name="Form">Common/MsgBoxQuestion.htm</String>)"
                                 R"(<String name="Title">Delete this objects?</String>)"
                                 R"(</Strings></Object></Metainfo>)");
            factory.LoadMetainfo(std::string(Domain::ExecStrategyModule().metainfo));
            return true;
        }();
        (void)registered;
    }

    void SetUp() override
    {
        AccountingFixture::SetUp();
        port->CallAsync = [this](const Remote::SessionCall& call, Remote::AnswerHandler done) {
            if (unsendable && unsendable(call))
                QV_THROW("Not connected to the server");
            calls.push_back(call);
            Remote::CallAnswer given;
            try {
                given.Texts = answer ? answer(call) : Remote::TextList{};
            } catch (const std::exception& e) {
                // The server's refusal: its reasons, one a line (a thrown
                // QVExcept's text after its "(<file>:<line>) ").
                given.Result = Remote::CallAnswer::Outcome::Refused;
                std::string text = e.what();
                if (const std::size_t at = text.find(") "); text.starts_with('(') && at != std::string::npos)
                    text.erase(0, at + 2);
                std::istringstream reasons(text);
                for (std::string line; std::getline(reasons, line);)
                    given.Texts.push_back(line);
            }
            if (loseAnswers)
                given = {Remote::CallAnswer::Outcome::Unanswered, {}, "Remote call time-out of 100000 ms passed"};
            if (holdAnswers) {
                held.push_back([done, given] { done(given); });
                return;
            }
            done(given);
        };
        port->PostMessage = [this](const std::string& sender, const std::string& text) {
            posted.push_back(sender + ": " + text);
        };
        Domain::ExecStrategyModule().install(strategySession, Services());
        for (const auto& registerHandlers : strategySession.RegisterPacketHandlers)
            registerHandlers(packets);
        Visual::GetHeadlessUiHost().Reset();
        Handle(AccountPacket("A", true));
        Handle(AccountPacket("B", true));
        calls.clear();
    }
    void TearDown() override
    {
        auto processor = Processor();
        processor->Strategies.Clear();
        processor->SelectedStrategy.Set(nullptr);
        processor->UpdateSelection();
        Visual::GetHeadlessUiHost().Reset();
        AccountingFixture::TearDown();
    }

    static std::shared_ptr<StrategyProcessor> Processor() { return StrategyProcessor::GetInstance(); }

    // What the session does at a new login, the strategies' step included.
    void NewLogin()
    {
        Login();
        for (const auto& step : strategySession.ResetForLogin)
            step();
    }
    void LoginCompleted()
    {
        for (const auto& step : strategySession.LoginCompleted)
            step();
    }
    void Disconnect()
    {
        for (const auto& step : strategySession.Disconnected)
            step();
    }

    static Remote::StrategyData LimitData(const Core::Uuid& oid, ExecStrategy::ParamMap params = {})
    {
        return {"LimitExecStrategy", oid, std::move(params)};
    }
    // Packet 22 of the account with the strategies.
    void Report(const std::string& account, std::vector<Remote::StrategyData> strategies)
    {
        auto packet = AccountPacket(account, true);
        packet.Strategies = std::move(strategies);
        Handle(packet);
    }
    // A listed limit view of account A reported by the server.
    std::shared_ptr<LimitStrategyView> Listed(ExecStrategy::ParamMap params = {}, const std::string& account = "A")
    {
        const Core::Uuid oid = Core::Uuid::New();
        Report(account, {LimitData(oid, std::move(params))});
        calls.clear();
        return std::dynamic_pointer_cast<LimitStrategyView>(Processor()->FindStrategy(oid));
    }
    // A listed view of the kind V of account A reported by the server; what
    // the listing sent stays in calls.
    template <class V>
    std::shared_ptr<V> ListedKind(ExecStrategy::ParamMap params = {})
    {
        const Core::Uuid oid = Core::Uuid::New();
        const std::string srvClass =
            Core::Meta::ClassInfo<V>::Instance().GetStrings().GetString("SrvClassName", nullptr, true);
        Report("A", {Remote::StrategyData{srvClass, oid, std::move(params)}});
        return std::dynamic_pointer_cast<V>(Processor()->FindStrategy(oid));
    }
    void Update(const Core::Uuid& oid, std::uint16_t kind, ExecStrategy::ParamMap values = {})
    {
        Remote::StrategyUpdateResponse packet;
        packet.StrategyId = oid;
        packet.UpdateKind = kind;
        packet.Values = std::move(values);
        Handle(packet);
    }
    // The parameter changes sent, as "name=value".
    std::vector<std::string> Changes() const
    {
        std::vector<std::string> sent;
        for (const auto& change : Sent<Remote::Calls::ChangeExecStrategy>())
            sent.push_back(change.Name + "=" + change.Value);
        return sent;
    }
    static std::vector<std::string> ErrorBoxes()
    {
        std::vector<std::string> shown;
        for (const auto& box : Visual::GetHeadlessUiHost().messageBoxes)
            for (const std::string& line : box.lines)
                shown.push_back(box.title + ": " + line);
        return shown;
    }

    Remote::SessionServices strategySession;
    // The server's answer of a two-way call (a throw is its refusal); with
    // holdAnswers each answer waits in held until the test gives it.
    std::function<Remote::TextList(const Remote::SessionCall&)> answer;
    bool holdAnswers = false;
    // The two-way calls that cannot be sent (the port throws).
    std::function<bool(const Remote::SessionCall&)> unsendable;
    // Each two-way call goes out and its answer never comes (a time-out).
    bool loseAnswers = false;
    std::vector<std::function<void()>> held;
    std::vector<std::string> posted;
};

}  // namespace ExecStrategyTest
