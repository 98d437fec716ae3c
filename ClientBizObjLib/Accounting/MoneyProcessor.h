#pragma once
// The trader's money side: every account the server reports, the accounts
// that may trade, the positions on display and the aggregated positions
// built from them. Fed by the server's account, position, variation-margin
// and default-volatility packets; rebuilt at every login. One object for the
// run; UI thread only (packets are handled there), no locks.
//
// Its accounts and books reach the catalogue, the data feed, the order
// processor and the server through the services the session's install gives
// the processor; the processor keeps links that do not keep them alive.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/AggPosition.h"
#include "ClientBizObjLib/Accounting/GraphItem.h"
#include "ClientBizObjLib/Accounting/Position.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2ManyAssocMapAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "Platform/Signals/Signal.h"
#include "Protocol/Session/ServerLink.h"

namespace Core {
class ProcessCall;
}

namespace Domain {
struct Services;
}

namespace Remote {
class PacketHandlerRegistry;
class RemoteDataFeed;
struct UpdateAccountResponse;
struct PositionResponse;
struct VMChangedResponse;
struct AddAccountResponse;
struct DeleteAccountResponse;
struct DefVolatilityResponse;
struct StrategyData;
}  // namespace Remote

namespace Exchange {

class InstrumentProvider;
class OrderProcessor;

// Where the strategy processor takes over an account's server-side
// strategies and gives them up again. The strategies' module fills it; until
// then the hand-overs are logged and ignored.
struct StrategyHandOver {
    std::function<void(const std::shared_ptr<Account>&, const std::vector<Remote::StrategyData>&)> AddStrategies;
    std::function<void(const std::shared_ptr<Account>&)> RemoveAccountStrategies;

    static StrategyHandOver& Instance();
};

class MoneyProcessor final : public Core::BizObjImpl<MoneyProcessor, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7b0";

    Core::One2ManyAssocMapAttr<MoneyProcessor, std::string, Account, 0> Accounts;
    Core::One2ManyAssocAttr<MoneyProcessor, Account, 1> ExecAccounts;
    Core::One2ManyAssocAttr<MoneyProcessor, Position, 2> AllPositions;
    Core::One2ManyAssocAttr<MoneyProcessor, AggPosition, 3> AggPositions;
    Core::One2OneAssocAttr<MoneyProcessor, AggPosition, Core::HoldWeak, 4> SelectedAggPosition;
    Core::One2ManyAssocAttr<MoneyProcessor, GraphItem, 5> PLGraphItem;
    Core::DoubleVectorAttr<MoneyProcessor, 6> XAxis;
    Core::BoolAttr<MoneyProcessor, 7> ShowSettlPrice;
    Core::BoolAttr<MoneyProcessor, 8> PosVolatility;

    // True while many accounts' ShowPositions change at once: the accounts'
    // hook then only stores the value.
    bool UpdatingShowPositions = false;
    std::string DefVolatilityAccount;
    std::unordered_map<std::string, bool> SavedShowPositions;
    // Whose they are: another user's login starts as if nothing was saved.
    std::string SavedShowPositionsUser;

    static void DeclareAttrs(Decl& d);

    // Registers the handlers of the account packets and takes the services
    // the accounts and their books use (those the lookups give: the
    // catalogue, the data feed, the order processor, the server port).
    void RegisterPacketHandlers(Remote::PacketHandlerRegistry& packets, const Domain::Services& services);

    // The services taken at registration. The catalogue, the feed and the
    // order processor throw "Not connected to the server" when none was
    // given (or it has gone); the link stands for a port without a session
    // then.
    std::shared_ptr<InstrumentProvider> Instruments() const;
    Remote::RemoteDataFeed& Feed() const;
    std::shared_ptr<OrderProcessor> Orders() const;
    const Remote::ServerLink& Server() const noexcept { return server_; }

    void OnUpdateAccount(const Remote::UpdateAccountResponse& packet);
    void OnPosition(const Remote::PositionResponse& packet);
    void OnVMChanged(const Remote::VMChangedResponse& packet);
    void OnAddAccount(const Remote::AddAccountResponse& packet);
    void OnDeleteAccount(const Remote::DeleteAccountResponse& packet);
    void OnDefVolatility(const Remote::DefVolatilityResponse& packet);

    std::shared_ptr<Account> FindAccount(const std::string& number) const;
    // Appends the account's positions on the instrument's base (and in the
    // group, when one is given) to the list, in the account's order. A
    // position whose base cannot be told (its instrument unknown, an option
    // without a parent) is left out and logged the first time; an instrument
    // without a base covers nothing, logged likewise.
    void FindPositions(const std::string& number, const std::string& group, std::vector<std::shared_ptr<Position>>& out,
                       const std::shared_ptr<Instrument>& instrument) const;
    // The account's positions on the instrument's base, in the account's
    // order, whatever their group: what FindPositions finds without a group,
    // kept indexed by base while the positions stay the same (a hedger asks
    // at every quote). Null when the index cannot tell: no such account, no
    // instrument or one without a base, or a position of the account whose
    // base cannot be told (FindPositions walks the account then).
    const std::vector<std::shared_ptr<Position>>* PositionsOnBase(const std::string& number,
                                                                  const std::shared_ptr<Instrument>& instrument) const;
    // Changes whenever an account's positions may have changed (a position
    // came, went or changed, an account came or went): what was found on the
    // positions holds while it stays the same.
    std::uint64_t PositionsGeneration() const noexcept { return positionsGeneration_; }
    // The account for a new order: the only one that may trade, else the
    // chosen default among them, else the first.
    std::shared_ptr<Account> GetDefaultAccount() const;
    // One aggregated position per underlying of the positions on display;
    // the selection follows its instrument.
    void RebuildAggPositions();

    // The login steps: before a new session's packets SaveShowPositions then
    // Clear; at its completion RestoreShowPositions.
    void SaveShowPositions();
    void Clear();
    void RestoreShowPositions();

    // The inner process "RefreshGM": every aggregated position asks its
    // guarantee margin again.
    bool RefreshGM(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages);

    // Asks the server to move the account's position in the ticker to the
    // group (empty: out of its group); the server's position packet brings
    // the new group. A call that cannot be sent throws.
    void ChangePositionGroup(const std::string& account, const std::string& ticker, const std::string& group);

private:
    std::shared_ptr<Account> CreateAccount(const Remote::AddAccountResponse& packet);
    void AddAccount(const std::shared_ptr<Account>& account);
    void DeleteAccount(const std::string& number);
    void HandOverStrategies(const std::shared_ptr<Account>& account, const Remote::AddAccountResponse& packet);
    static void RemoveAccountStrategies(const std::shared_ptr<Account>& account);

    bool SetSelectedAggPosition(std::shared_ptr<AggPosition>& target);
    bool SetShowSettlPrice(bool& stored, const bool& value);
    bool SetPosVolatility(bool& stored, const bool& value);

    // The user of the session whose accounts the lists hold.
    std::string accountsUser_;
    std::weak_ptr<InstrumentProvider> instruments_;
    Remote::RemoteDataFeed* feed_ = nullptr;
    std::weak_ptr<OrderProcessor> orders_;
    Remote::ServerLink server_;
    std::uint64_t positionsGeneration_ = 0;
    // The positions and instruments whose base could not be told, logged once.
    mutable std::unordered_set<Core::Uuid> unknownBases_;
    // An account's positions by their base instrument, built when first asked
    // after the positions changed; incomplete when a position's base could
    // not be told.
    struct BaseIndex {
        std::unordered_map<const Instrument*, std::vector<std::shared_ptr<Position>>> ByBase;
        bool Complete = true;
    };
    const BaseIndex& IndexOf(const Account& account) const;
    void ReportUnknownBase(const Core::IBizObj& obj, const char* what, const std::string& ticker) const;
    mutable std::unordered_map<const Account*, BaseIndex> baseIndex_;
    // The catalogue's changes (an instrument added, a list loaded) may give
    // an instrument its parent: the index is built again after them too.
    std::uint64_t catalogueGeneration_ = 0;
    sigslot::scoped_connection instrumentAdded_;
    sigslot::scoped_connection instrumentListLoaded_;
    // The positions and catalogue generations the index was built at.
    mutable std::pair<std::uint64_t, std::uint64_t> indexedGeneration_{0, 0};
};

}  // namespace Exchange
