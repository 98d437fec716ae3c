#include "ClientBizObjLib/ExecStrategy/SpeedTestStrategyView.h"

#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/QVExcept.h"
#include "Protocol/Packets/Enums.h"

namespace ExecStrategy {

void SpeedTestStrategyView::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, BidIndent).AddNotEmptyRestriction();
    COLVANE_ATTR(d, OrderCount).AddNotEmptyRestriction();
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, OrdersSend);
    COLVANE_ATTR(d, MinPending);
    COLVANE_ATTR(d, MaxPending);
    COLVANE_ATTR(d, AvgPending);
    COLVANE_ATTR(d, MinCanceled);
    COLVANE_ATTR(d, MaxCanceled);
    COLVANE_ATTR(d, AvgCanceled);
}

SpeedTestStrategyView::SpeedTestStrategyView()
{
    BindDeclared();
}

bool SpeedTestStrategyView::InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double, double)
{
    if (!instrument || instrument->GetTypeCode() == Exchange::InstrumentType::Index)
        return false;
    Ticker.Set(instrument);
    return true;
}

}  // namespace ExecStrategy
