#pragma once
// The trader's market-making obligations, one row per (account, instrument),
// as the server pushes them in packet 26: a row is added, refreshed in place
// (only the figures that changed notify) or removed when the server clears
// it. Nothing is sent back or stored; a login empties the list, and the
// server sends the rows again. Its rows' instruments come from the catalogue
// the session's install gives it. One object for the run; UI thread only.
#include <memory>
#include <string>

#include "ClientBizObjLib/Accounting/MMGuarantyItem.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"

namespace Remote {
class PacketHandlerRegistry;
struct UpdateMMGuarantyResponse;
}  // namespace Remote

namespace Exchange {

class InstrumentProvider;
struct MMGuaranty;

class MMGuarantyViewer final
    : public Core::BizObjImpl<MMGuarantyViewer, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7e3";

    Core::One2ManyAssocAttr<MMGuarantyViewer, MMGuarantyItem, 0> Items;

    static void DeclareAttrs(Decl& d);

    // Registers the handler of packet 26 and takes the catalogue.
    void RegisterPacketHandler(Remote::PacketHandlerRegistry& packets, std::weak_ptr<InstrumentProvider> instruments);
    // Packet 26. A packet without a record is logged and ignored; a record
    // for an unknown ticker throws before anything changes.
    void OnUpdateMMGuaranty(const Remote::UpdateMMGuarantyResponse& packet);
    // The row of the record's account on the ticker (exact, case-sensitive).
    std::shared_ptr<MMGuarantyItem> FindItem(const MMGuaranty& record, const std::string& ticker) const;
    // At every completed login: the server sends the rows anew.
    void ClearForLogin() { Items.Clear(); }

private:
    std::weak_ptr<InstrumentProvider> instruments_;
};

}  // namespace Exchange
