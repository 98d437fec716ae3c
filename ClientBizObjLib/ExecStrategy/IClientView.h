#pragma once
// The base of every strategy view: one execution strategy that runs on the
// server, whose OID is the strategy's id there. It holds what every kind has
// in common (name, account, status, the common parameters), offers the
// commands "Start", "Stop", "Delete" and "Refresh", applies the server's
// updates (status, position, order, parameters) and owns the binder that
// ties its parameters to the server strategy's.
//
// Status words: 0 "New", 1 "Starting", 2 "Start sent", 3 "Running",
// 4 "Stopped", 5 "Done", 6 "Failed". Start and Delete are possible from
// 0, 4, 5 and 6, Stop from 3; the bound parameters are read-only while the
// status is 1, 2 or 3, except AutoReStart. UI thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/ExecStrategy/StrategyUpdateBuider.h"
#include "Protocol/Session/SessionCalls.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Core {
class ProcessCall;
}

namespace Exchange {
class Instrument;
}

namespace Remote {
struct StrategyUpdateResponse;
}

namespace ExecStrategy {

struct StrategyLogRow;

// The word of a status code; the number itself outside 0 to 6.
std::string StatusWord(int status);

class IClientView : public Core::BizObjImpl<IClientView, Core::BizObj, Core::Meta::ClassKind::Abstract>,
                    public IStrategyUpdateSender {
public:
    Core::StringAttr<IClientView, 0> StgName;
    Core::DateTimeAttr<IClientView, 1> LastStartDate;
    Core::One2OneAssocAttr<IClientView, Exchange::Account, Core::HoldWeak, 2> Account;
    Core::StringAttr<IClientView, 3> Description;
    Core::IntAttr<IClientView, 4> CurrentStatus;
    Core::StringAttr<IClientView, 5> CurrentStatusText;
    Core::BoolAttr<IClientView, 6> CanStart{true};
    Core::BoolAttr<IClientView, 7> CanStop;
    Core::StringAttr<IClientView, 8> Comment;
    Core::BoolAttr<IClientView, 9> AutoReStart;
    Core::IntAttr<IClientView, 10> MaxOrdersCount;
    Core::BoolAttr<IClientView, 11> EnablePriceCorridor{true};
    Core::BoolAttr<IClientView, 12> Selected;
    Core::StringAttr<IClientView, 13> PosGroup;
    // The status in words (see above), for the list; the client's own.
    Core::StringAttr<IClientView, 14> StatusText{"New"};

    static void DeclareAttrs(Decl& d);

    IClientView();
    ~IClientView() override;

    // A pushed log row: the status text; an error row also goes to the
    // message centre from "Server".
    virtual void OnLogRow(const StrategyLogRow& row);
    // Fills the view from a dropped instrument; false when the kind does not
    // take it.
    virtual bool InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares, double price) = 0;
    // A new view of the same kind with the direction reversed; the base
    // throws "BuildReverse not implemented".
    virtual std::shared_ptr<IClientView> BuildReverse();
    virtual void OnPositionUpdate(const std::string& ticker, double openPrice, int openShares) = 0;
    virtual void OnOrderUpdate(const std::string& ticker, int orderId, double price, int shares) = 0;
    // Marks the bound parameters read-only or editable, AutoReStart excepted.
    virtual void SetParamsReadOnly(bool readOnly);

    // The commands. Each checks its own precondition; failures reach the
    // caller (the view's processes show them in the error box). Start and
    // Stop return once sent: the list shows "Starting…" or "Stopping…" until
    // the server's answer, and a refusal or a call left unanswered comes to
    // the error box then (a second press meanwhile sends nothing).
    void Start();
    void Stop();
    // The same, a refusal's box under the given title.
    void Start(const std::string& refusalTitle);
    void Stop(const std::string& refusalTitle);
    void Delete();
    // Whether the server may delete the strategy now: new, stopped, done or
    // failed.
    bool CanBeDeleted() const;
    void Refresh();

    // Packet 13 for this strategy: a status, a position, an order or
    // parameters; another kind throws "Unknown StrategyUpdateType {}".
    void ApplyStrategyUpdate(const Remote::StrategyUpdateResponse& update);

    // IStrategyUpdateSender: ChangeExecStrategy with the view's OID.
    void SendUpdate(const std::string& name, const std::string& value) override;
    void ReportUnsent(const std::string& name, const std::string& why) override;
    // The rule its kind declares for the parameter (a leg's "T|name"
    // included), in words that name the strategy, the parameter and the rule.
    std::optional<std::string> Refusal(const std::string& name, const std::string& text) override;
    // The refusals of a whole parameter map, by name: what placing it would
    // send that the kind does not take.
    std::vector<std::string> Refusals(const ParamMap& params);
    // For a setter hook that moves other parameters with its own: throws
    // the refusal of a value the kind does not take for a placed strategy's
    // parameter before anything is set, so that nothing moved with it is sent.
    void RefuseBeforeSet(const std::string& name, double value);

    StrategyUpdateBuider& Binder() { return binder_; }
    // Binds the parameters the kind declares (StrategyUpdateBuider::
    // BindDeclared); the most derived view's constructor calls it.
    void BindDeclared();
    // The fields of the view's panel, one a line: "P <name>" for a bound
    // parameter, "R <name>" for a value the server reports (the kind's own
    // attributes that are not bound), "L <name>" for the kind's list of legs
    // ("Tickers") followed by "E <name>" for each parameter of a leg the
    // trader edits (its instrument aside), "G <name>" for another list of the
    // kind's own (shown as a grid), in declaration order. A "P" or "R" line
    // of a price or a volatility ends in how it is shown (Remote::Strategies::
    // Digits): "P Price step", "R BidVol %.2f"; one of a value picked among
    // texts (a selection attribute) ends in "choice": "P VolatilityType choice".
    std::string PanelFields() const;
    // The server class of the view's kind ("SrvClassName" of its metadata).
    std::string SrvClassName() const;

    // Whether the list is known to be current: false from a disconnection
    // to the next login's report, and the status says "disconnected".
    void SetDisconnected(bool disconnected);
    bool IsDisconnected() const noexcept { return disconnected_; }
    // Whether a start or a stop awaits the server's answer.
    bool IsAwaitingAnswer() const noexcept { return !awaiting_.empty(); }

    // What the view adds to the list's selection summary now: the strategy
    // processor's to keep (it moves the summary by the difference).
    struct Counted {
        bool Selected = false;
        bool CanStart = false;
        bool CanStop = false;
    };
    Counted counted;
    // Deleted by the server, still listed until the deletions of this loop
    // turn leave together: the strategy processor's to keep.
    bool leaving = false;

protected:
    void OnModeChanged(Core::BizObjMode mode) override;
    // Whether the status keeps the parameters read-only now.
    bool StatusLocksParams() const;
    // The one read-only rule: the status lock, unless a kind adds its own.
    virtual void UpdateReadOnly();
    // Account or PosGroup (or a kind's instrument) was set: what the view
    // covers may have changed.
    virtual void OnCoverChanged() {}
    // The price step of the instrument the parameter prices; 0 when unknown.
    virtual double PriceStepFor(const std::string& /*name*/) const { return 0; }

private:
    // The "E <name>" lines of PanelFields.
    std::string LegFields() const;
    bool OnStatusSet(int& stored, const int& value);
    bool OnSelectedSet(bool& stored, const bool& value);
    bool OnCanSet(bool& stored, const bool& value);
    // Selected, CanStart or CanStop changed: the listed view is recounted.
    void RecountSelection();
    void OnAccountSet(std::shared_ptr<Exchange::Account>& account);
    bool OnPosGroupSet(std::string& stored, const std::string& value);
    void GetStgName(std::string& value);
    // The view's processes: each catches a failure and shows it.
    bool RunStart(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&);
    bool RunStop(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&);
    bool RunDelete(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&);
    bool RunRefresh(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&);
    bool IsStartAvailable();
    bool IsStopAvailable();
    bool IsDeleteAvailable();
    void RunShown(const char* command, void (IClientView::*operation)());
    // Sends a start or a stop; `answered` takes the server's answer of one.
    void SendCommand(const Remote::SessionCall& call, const std::string& waiting, const std::string& refusalTitle,
                     void (IClientView::*answered)());
    void Started();
    void Stopped();
    void ShowStatusText();

    StrategyUpdateBuider binder_;
    // "Starting…" or "Stopping…" while the answer is awaited.
    std::string awaiting_;
    bool disconnected_ = false;
};

using IClientViewPtr = std::shared_ptr<IClientView>;

// Shows the texts in the error box, each followed by a line feed.
void ShowErrors(const std::string& title, const std::vector<std::string>& texts);

}  // namespace ExecStrategy
