#include "ClientBizObjLib/ExecStrategy/BatchCommands.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "CoreObjLib/ErrorText.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/VisualActions.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"

namespace ExecStrategy {

namespace {

std::vector<IClientViewPtr> TakeSelected(StrategyProcessor& list, const Eligible& eligible)
{
    std::vector<IClientViewPtr> views;
    for (const IClientViewPtr& view : list.Strategies)
        if (view->Selected.Get() && eligible(*view))
            views.push_back(view);
    return views;
}

// The strategies each question still open listed, by the question.
struct Asked {
    std::weak_ptr<Core::IBizObj> question;
    std::vector<std::weak_ptr<IClientView>> views;
};
std::vector<Asked>& OpenQuestions()
{
    static std::vector<Asked> asked;
    return asked;
}

}  // namespace

std::shared_ptr<StrategyProcessor> ListOf(const std::shared_ptr<Core::IBizObj>& target)
{
    return std::dynamic_pointer_cast<StrategyProcessor>(target);
}

std::string FailureText()
{
    std::string text = Core::CurrentErrorText();
    // "(<file>:<line>) <text>"
    if (text.starts_with('(')) {
        const std::size_t end = text.find(") ");
        if (end != std::string::npos && text.find(':') < end)
            text.erase(0, end + 2);
    }
    // A refusal without a word (a server may send one) still reads as one:
    // an empty result would leave the trader with no sign of the failure.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return "Refused without a reason";
    return text;
}

std::string RefusalText(const std::vector<std::string>& reasons)
{
    const std::string text = fmt::format("{}", fmt::join(reasons, "\n"));
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return "Refused without a reason";
    return text;
}

std::string StrategyLine(const IClientView& view)
{
    return fmt::format("{}:{}", view.GetClassInfo().GetScreenName(), view.Description.Get());
}

std::shared_ptr<Core::MessageList> SelectedQuestion(StrategyProcessor& list, const std::string& title,
                                                    const Eligible& eligible)
{
    COLVANE_DCHECK_UI_THREAD();
    std::vector<std::string> lines;
    Asked asked;
    for (const IClientViewPtr& view : TakeSelected(list, eligible)) {
        lines.push_back(StrategyLine(*view));
        asked.views.push_back(view);
    }
    auto question = Core::MessageList::Make(title, lines);
    asked.question = question;
    std::erase_if(OpenQuestions(), [](const Asked& a) { return a.question.expired(); });
    OpenQuestions().push_back(std::move(asked));
    return question;
}

bool AnySelected(StrategyProcessor& list, const Eligible& eligible)
{
    for (const IClientViewPtr& view : list.Strategies)
        if (view->Selected.Get() && eligible(*view))
            return true;
    return false;
}

bool RunOnSelected(StrategyProcessor& list, const std::shared_ptr<Core::IBizObj>& question, const Eligible& eligible,
                   const std::function<void(IClientView&)>& action, std::vector<std::string>& messages)
{
    COLVANE_DCHECK_UI_THREAD();
    std::vector<IClientViewPtr> views;
    const auto asked = std::find_if(OpenQuestions().begin(), OpenQuestions().end(),
                                    [&](const Asked& a) { return question && a.question.lock() == question; });
    if (asked != OpenQuestions().end()) {
        for (const std::weak_ptr<IClientView>& listed : asked->views)
            if (IClientViewPtr view = listed.lock())
                views.push_back(std::move(view));
    } else {
        views = TakeSelected(list, eligible);
    }
    for (const IClientViewPtr& view : views) {
        if (list.FindStrategy(view->GetOID()) != view || !view->Selected.Get() || !eligible(*view))
            continue;
        try {
            action(*view);
        } catch (...) {
            Core::LogCurrentException(__FILE__, __LINE__);
            messages.push_back(fmt::format("{}: {}", StrategyLine(*view), FailureText()));
            return false;
        }
    }
    return true;
}

}  // namespace ExecStrategy

#include "CoreObjLib/ProcessCall.h"

namespace ExecStrategy {

bool PlaceFromSelected(Core::ProcessCall& call, const std::function<std::shared_ptr<IClientView>(IClientView&)>& build,
                       std::vector<std::string>& messages)
{
    COLVANE_DCHECK_UI_THREAD();
    const std::shared_ptr<StrategyProcessor> processor = ListOf(call.target);
    if (!processor) {
        messages.emplace_back("No strategy list to place the new strategies in");
        return false;
    }
    std::vector<IClientViewPtr> sources;
    for (const Core::IBizObjPtr& obj : call.selection)
        if (auto view = std::dynamic_pointer_cast<IClientView>(obj))
            sources.push_back(view);
    for (const IClientViewPtr& source : sources) {
        if (processor->FindStrategy(source->GetOID()) != source)
            continue;
        try {
            // The server's answer comes later: a refusal then goes to the
            // error box under the source's line.
            processor->AddStrategy(build(*source), [line = StrategyLine(*source)](const Placement& placement) {
                if (placement.Result != Placement::Outcome::Placed)
                    ShowErrors(line, {RefusalText(placement.Reasons)});
            });
        } catch (...) {
            Core::LogCurrentException(__FILE__, __LINE__);
            messages.push_back(fmt::format("{}: {}", StrategyLine(*source), FailureText()));
            return false;
        }
    }
    return true;
}

std::shared_ptr<Core::VisualAction> QuestionFormAction()
{
    auto action = Core::MakeVisualAction("ShowFormAction");
    if (auto form = std::dynamic_pointer_cast<Visual::ShowFormAction>(action))
        form->ShowResult.Set(true);
    return action;
}

std::shared_ptr<Core::VisualAction> ResultShowingAction()
{
    auto action = Core::MakeVisualAction("NoAction");
    if (auto none = std::dynamic_pointer_cast<Visual::NoAction>(action))
        none->ShowResult.Set(true);
    return action;
}

}  // namespace ExecStrategy
