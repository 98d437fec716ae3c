#pragma once
// The instrument desk: a captioned quote board of freely chosen instruments,
// one item per instrument. An empty desk fills itself from the server's
// default instrument list; instruments come on by dropping them on it (the
// program's "Drop" process) or through the item's add process.
//
// Restored with the layout before login, the desk keeps its items' tickers
// (they show nothing yet) and enters work mode again when the server's
// instrument list, and then its default list, arrive: only against that
// complete list are items whose ticker is unknown dropped.
//
// The desk reaches the catalogue and the data feed's default lists through
// the services it was given; a desk the program makes from its panes takes
// those the module's install gave for them. UI thread only.
#include <memory>

#include "ClientBizObjLib/DomainModule.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "Platform/Signals/Connection.h"

namespace Exchange {
class Instrument;
class InstrumentProvider;
}  // namespace Exchange

namespace Remote {
class RemoteDataFeed;
}

namespace Desks {

class InstrumentDeskItem;

class InstrumentDesk final : public Core::BizObjImpl<InstrumentDesk, Core::BizObj> {
public:
    Core::One2ManyAssocAttr<InstrumentDesk, InstrumentDeskItem, 0> Items;
    Core::StringAttr<InstrumentDesk, 1> Caption{"Instrument desk"};

    InstrumentDesk();
    ~InstrumentDesk() override;
    static void DeclareAttrs(Decl& d);

    // Entering work mode: drops items whose ticker does not resolve (once
    // the instrument list is complete), fills a desk that never had items
    // from the default list and starts every item's quote feed; then
    // follows the arrival of the instrument and default lists to do it
    // again.
    void OnModeChanged(Core::BizObjMode mode) override;
    // Adds an item for the instrument, in work mode, unless an item shows
    // a ticker of exactly the same text.
    void AddInstrument(const std::shared_ptr<Exchange::Instrument>& instrument);

    // The services of the desks the program makes from its panes (the
    // module's install gives them); a desk takes them when it is made.
    static void SetPaneServices(const Domain::Services& services);
    // The services the desk uses from now on (before its work mode).
    void UseServices(const Domain::Services& services) { services_ = services; }
    const Domain::Services& GetServices() const noexcept { return services_; }
    // The catalogue has the server's complete list; false without one.
    bool IsInstrumentListLoaded() const;

private:
    void EnterWork();
    // The catalogue and the feed; "Not connected to the server" without them.
    std::shared_ptr<Exchange::InstrumentProvider> Instruments() const;
    Remote::RemoteDataFeed& Feed() const;

    // The desk has held items: emptied since (by the trader or because the
    // server no longer lists its instruments), it is not filled again.
    bool heldItems_ = false;
    sigslot::scoped_connection listLoaded_;
    sigslot::scoped_connection defaultsReceived_;
    Domain::Services services_;
};

}  // namespace Desks
