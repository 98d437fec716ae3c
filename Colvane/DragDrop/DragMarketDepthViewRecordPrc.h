#pragma once
// "BeginDrag" of a market depth row: the row's level as an order to drop on
// another form: a bid level offers a sell of its volume, an offer level a
// buy, at the level's price, on the view's instrument, without account.
#include "Colvane/DragDrop/DragPrc.h"

namespace Exchange {

class DragMarketDepthViewRecordPrc final : public Core::BizObjImpl<DragMarketDepthViewRecordPrc, Visual::DragPrc> {
public:
    static void DeclareAttrs(Decl& d);

    void AddObject(const Core::IBizObjPtr& obj) override;
};

}  // namespace Exchange
