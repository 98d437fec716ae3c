#include "Colvane/DragDrop/DragAggPositionPrc.h"

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/AggPosition.h"

namespace Exchange {

void DragAggPositionPrc::DeclareAttrs(Decl&)
{}

void DragAggPositionPrc::AddObject(const Core::IBizObjPtr& obj)
{
    auto book = std::dynamic_pointer_cast<AggPosition>(obj);
    if (!book)
        return;
    for (const auto& position : book->Positions) {
        const std::string account = position->Account.GetChecked()->Number.Get();
        const std::string ticker = position->Ticker.GetRequired()->Ticker.Get();
        AddItem(position->Shares.Get(), position->OpenPrice.Get(), ticker, account);
    }
}

}  // namespace Exchange
