#pragma once
// How the running program's drops find what a payload names: instruments in
// the catalogue. Accounts are not known to the client yet, so an item's
// account is dropped as none.
#include "Colvane/DragDrop/DragPrc.h"

namespace Visual {

class ProgramDropResolver final : public IDropResolver {
public:
    Core::IBizObjPtr FindInstrument(const std::string& ticker) override;
    Core::IBizObjPtr FindAccount(const std::string& number) override;
};

}  // namespace Visual
