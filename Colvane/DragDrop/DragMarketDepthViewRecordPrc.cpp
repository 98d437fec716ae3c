#include "Colvane/DragDrop/DragMarketDepthViewRecordPrc.h"

#include "ClientBizObjLib/MarketDepth/MarketDepthView.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthViewRecord.h"
#include "CoreObjLib/QVExcept.h"

namespace Exchange {

void DragMarketDepthViewRecordPrc::DeclareAttrs(Decl&)
{}

void DragMarketDepthViewRecordPrc::AddObject(const Core::IBizObjPtr& obj)
{
    auto row = std::dynamic_pointer_cast<MarketDepthViewRecord>(obj);
    if (!row)
        QV_THROW("Drag of a market depth row called on object of class '{}'", obj ? obj->GetClassName() : "none");
    const double buy = row->BuyVolume.Get();
    const double shares = buy != 0 ? -buy : row->SellVolume.Get();
    const std::string ticker = row->View.GetChecked()->Ticker.GetRequired()->Ticker.Get();
    AddItem(shares, row->Price.Get(), ticker, std::string());
}

}  // namespace Exchange
