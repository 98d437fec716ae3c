#pragma once
// A strategy that trades several instruments as one lot (a calendar spread,
// an inter-market arbitrage) when the combination reaches the target price,
// and its variant that works the first leg's order and follows its fills on
// the others. The instruments are the legs (Tickers), found by the ticker
// they were given; a leg's parameters travel as "<ticker>|<name>".
//
// A leg is added by a drop while the strategy is new; on a placed strategy
// the leg is announced at once, "<ticker>|Ticker" first. A leg goes when the
// server answers "DeleteTicker" with its ticker; a strategy not placed yet
// drops it at once. Legs the server reports are taken without sending
// anything back. UI thread only.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ClientBizObjLib/ExecStrategy/ArbitrageInstrumentView.h"
#include "ClientBizObjLib/ExecStrategy/IClientView.h"
#include "CoreObjLib/Process/DeletePrc.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace ExecStrategy {

class ArbitrageStrategyView : public Core::BizObjImpl<ArbitrageStrategyView, IClientView> {
public:
    Core::One2ManyAssocAttr<ArbitrageStrategyView, ArbitrageInstrumentView, 0> Tickers;
    Core::IntAttr<ArbitrageStrategyView, 1> LotCount{1};
    Core::IntAttr<ArbitrageStrategyView, 2> Sensibility{2};
    Core::DoubleAttr<ArbitrageStrategyView, 3> TargetProfit;
    Core::IntAttr<ArbitrageStrategyView, 4> BasketSize{1};
    Core::IntAttr<ArbitrageStrategyView, 5> Indent{2};
    Core::DoubleAttr<ArbitrageStrategyView, 6> ExecTarget;
    Core::DoubleAttr<ArbitrageStrategyView, 7> TheorTarget;
    Core::DoubleAttr<ArbitrageStrategyView, 8> MarketTarget;
    Core::DoubleAttr<ArbitrageStrategyView, 9> TotalExecTarget;
    Core::DoubleAttr<ArbitrageStrategyView, 10> MinTarget;
    Core::BoolAttr<ArbitrageStrategyView, 11> InvisibleOrders;
    Core::BoolAttr<ArbitrageStrategyView, 12> MinimalOrders;
    Core::IntAttr<ArbitrageStrategyView, 13> ExecLot;

    static void DeclareAttrs(Decl& d);

    ArbitrageStrategyView();
    ~ArbitrageStrategyView() override;

    // The first leg (in Tickers' order) given this ticker; null, or with
    // mustExist "Ticker '{}' not found".
    ArbitrageInstrumentViewPtr FindLeg(const std::string& ticker, bool mustExist) const;
    // A new leg of the instrument with this ticker ("Instrument '{}' not
    // found" when there is none) in Tickers; announced when the strategy is
    // placed and the change is the trader's. A failed announcement takes
    // the leg out again (and asks the server to drop what it got) and throws.
    ArbitrageInstrumentViewPtr AddLeg(const std::string& ticker, int shares);
    // A leg of the instrument, unless it is one already, an index, a quantity
    // no count holds, or the strategy is not new.
    bool InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares, double price) override;
    // The same legs, each the other way, in a new strategy of this kind.
    std::shared_ptr<IClientView> BuildReverse() override;
    void OnPositionUpdate(const std::string& ticker, double openPrice, int openShares) override;
    void OnOrderUpdate(const std::string& ticker, int orderId, double price, int shares) override;
    // "DeleteTicker" and the legs' "<ticker>|<name>".
    bool ApplyCustomUpdate(const std::string& name, const std::string& value) override;
    // Every leg's parameters under its prefixed names.
    void AddCustomParameters(ParamMap& params) override;
    // Asks the server to drop these legs of this strategy (others are
    // skipped); a strategy not placed yet drops them itself. False, sending
    // nothing, unless the strategy is new.
    bool DeleteLegs(const std::vector<Core::IBizObjPtr>& objects);

    // A leg's change, sent under the strategy's id while the strategy is
    // placed and the leg is one of its own.
    void SendLegUpdate(const ArbitrageInstrumentView& leg, const std::string& name, const std::string& value);
    // A leg's ticker changed: the legs are looked up anew.
    void ReindexLegs();
    // Whether the strategy is on the server and in work.
    bool IsPlacedInWork();
    // The legs' settings are locked with the strategy's.
    void SetParamsReadOnly(bool readOnly) override;

protected:
    void OnModeChanged(Core::BizObjMode mode) override;

private:
    // The insertion and removal hooks of Tickers.
    void OnLegInserted(std::shared_ptr<ArbitrageInstrumentView>& leg);
    void OnLegRemoved(std::shared_ptr<ArbitrageInstrumentView>& leg);
    // Sends a new leg's parameters, "<ticker>|Ticker" first.
    void AnnounceLeg(ArbitrageInstrumentView& leg);
    // The leg takes the strategy's work: placed and following quotes.
    void LegToWork(ArbitrageInstrumentView& leg);

    // The first leg of each ticker.
    std::unordered_map<std::string, ArbitrageInstrumentView*> legIndex_;
};

class ConnectedOrdersStrategyView final : public Core::BizObjImpl<ConnectedOrdersStrategyView, ArbitrageStrategyView> {
};

// "Delete ticker" on the legs of a new strategy: asks the server to drop
// the selected legs, after the trader's confirmation.
class DeleteFromArbitragePrc final : public Core::BizObjImpl<DeleteFromArbitragePrc, Core::DeletePrc> {
public:
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
    bool IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& selection) override;
};

}  // namespace ExecStrategy
