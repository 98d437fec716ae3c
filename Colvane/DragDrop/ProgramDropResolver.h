#pragma once
// How the running program's drops find what a payload names: instruments in
// the catalogue, accounts among the money processor's (an account the client
// does not hold is none).
#include "Colvane/DragDrop/DragPrc.h"

namespace Visual {

class ProgramDropResolver final : public IDropResolver {
public:
    Core::IBizObjPtr FindInstrument(const std::string& ticker) override;
    Core::IBizObjPtr FindAccount(const std::string& number) override;
};

}  // namespace Visual
