#pragma once
// "BeginDrag" of an aggregated position: every position of the book, in the
// book's order, as an item of the payload with its shares, open price (the
// previous settlement while the money processor shows those), ticker and
// account, so that a book can be dropped on any form that takes positions.
#include "Colvane/DragDrop/DragPrc.h"

namespace Exchange {

class DragAggPositionPrc final : public Core::BizObjImpl<DragAggPositionPrc, Visual::DragPrc> {
public:
    static void DeclareAttrs(Decl& d);

    // An object of another class adds nothing; a position without account
    // or instrument throws, and no payload is written.
    void AddObject(const Core::IBizObjPtr& obj) override;
};

}  // namespace Exchange
