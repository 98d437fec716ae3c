#pragma once
// What the confirming commands of the strategy list share: the question
// that lists the selected strategies a command acts on, and the walk that
// acts on them. After a question the walk takes only the strategies it
// listed: one that became eligible while the trader read it (a running
// strategy that ended, for a delete) was not asked about. The walk takes
// its strategies before it starts and passes over those no longer listed,
// selected or eligible when their turn comes (a call to the server or a box
// may bring packets that change the list); it stops at the first failure,
// which becomes its message: the strategy's line, a colon and the reason.
// The strategies are those of the list the command runs on: the call's
// target, as the list's form and its grid give it. UI thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Core {
class IBizObj;
class MessageList;
class VisualAction;
}  // namespace Core

namespace ExecStrategy {

class IClientView;
class StrategyProcessor;

// The strategy list a command runs on (its call's target); null when the
// target is none.
std::shared_ptr<StrategyProcessor> ListOf(const std::shared_ptr<Core::IBizObj>& target);

// The text of the exception in flight (call from a catch block) as the
// trader reads it: without the source place the log line carries.
std::string FailureText();
// The server's reasons as one text, a line each; "Refused without a reason"
// when they say nothing.
std::string RefusalText(const std::vector<std::string>& reasons);

// "<kind>:<Description>", the line of a strategy in questions and messages.
std::string StrategyLine(const IClientView& view);

// Whether the command takes the view: it is selected and eligible.
using Eligible = std::function<bool(IClientView&)>;

// The question titled as given with one line per selected, eligible view of
// the list.
std::shared_ptr<Core::MessageList> SelectedQuestion(StrategyProcessor& list, const std::string& title,
                                                    const Eligible& eligible);
// Whether any selected view of the list is eligible.
bool AnySelected(StrategyProcessor& list, const Eligible& eligible);
// Runs the action on every selected, eligible view of the list in list
// order, of those the question listed when it is one of SelectedQuestion's
// (without one, of all); false with one message at the first failure.
bool RunOnSelected(StrategyProcessor& list, const std::shared_ptr<Core::IBizObj>& question, const Eligible& eligible,
                   const std::function<void(IClientView&)>& action, std::vector<std::string>& messages);

}  // namespace ExecStrategy

namespace Core {
class ProcessCall;
}

namespace ExecStrategy {

// The views of the call's selection, taken before the walk; each is acted on
// only while the call's list still holds it. Every new view is sent to be
// placed, and is listed and selected once the server has taken it; the first
// failure to send is the one message and ends the walk, and a refusal that
// comes later goes to the error box under the source's line. Without a list,
// nothing is placed and that is the message.
bool PlaceFromSelected(Core::ProcessCall& call, const std::function<std::shared_ptr<IClientView>(IClientView&)>& build,
                       std::vector<std::string>& messages);
// The question form that shows the result text (its failures).
std::shared_ptr<Core::VisualAction> QuestionFormAction();
// The "NoAction" that shows the result text.
std::shared_ptr<Core::VisualAction> ResultShowingAction();

}  // namespace ExecStrategy
