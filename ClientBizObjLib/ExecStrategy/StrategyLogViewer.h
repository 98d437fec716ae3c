#pragma once
// The log of one strategy as the server keeps it: the viewer asks for the
// last LogSize rows (0 to 65535; a larger size is kept as 65535, a negative
// one refused) when it goes into work, when LogSize changes and when its
// process "RequestLog" runs; the rows arrive later (packet 34) as items. Each
// request empties the list first, and only the answer to the latest request
// is shown; a request the connection lost is said to be lost (RequestState)
// and the next request is answered as usual. The requests go to the strategy
// processor the module hands on when it is installed. UI thread only.
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Core {
class ProcessCall;
}

namespace ExecStrategy {

struct StrategyLogRow;
class StrategyProcessor;

class StrategyLogItem final : public Core::BizObjImpl<StrategyLogItem, Core::BizObj> {
public:
    Core::StringAttr<StrategyLogItem, 0> Ticker;
    Core::DateTimeAttr<StrategyLogItem, 1> Moment;
    Core::StringAttr<StrategyLogItem, 2> Message;
    Core::BoolAttr<StrategyLogItem, 3> IsError;
    Core::Int64Attr<StrategyLogItem, 4> MomentMsec;
    Core::IntAttr<StrategyLogItem, 5> Num;

    static void DeclareAttrs(Decl& d);
    // A new item with a new OID holding the row.
    static std::shared_ptr<StrategyLogItem> Create(const StrategyLogRow& row);
};

class StrategyLogViewer final : public Core::BizObjImpl<StrategyLogViewer, Core::BizObj> {
public:
    static constexpr int kMaxLogSize = 65535;

    Core::One2ManyAssocAttr<StrategyLogViewer, StrategyLogItem, 0> StatusLog;
    Core::IntAttr<StrategyLogViewer, 1> LogSize{50};
    Core::UuidAttr<StrategyLogViewer, 2> StrategyOID;
    // What became of the latest request in words: empty while it is asked
    // for or answered.
    Core::StringAttr<StrategyLogViewer, 3> RequestState;

    static void DeclareAttrs(Decl& d);

    // The strategy processor every viewer asks (the module's, given when it
    // is installed); kept weakly.
    static void UseProcessor(const std::shared_ptr<StrategyProcessor>& processor);

    // Empties the list and asks for the strategy's last LogSize rows; nothing
    // without a strategy or with LogSize 0. Failures (no processor) are
    // logged.
    void RequestLog();
    // The rows of an answer, appended in order.
    void ShowRows(const std::vector<StrategyLogRow>& rows);
    // The connection ended before the latest request was answered.
    void RequestLost();

protected:
    void OnModeChanged(Core::BizObjMode mode) override;

private:
    bool SetLogSize(int& stored, const int& value);
    bool RunRequestLog(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&);
};

}  // namespace ExecStrategy
