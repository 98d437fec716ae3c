#include "Colvane/DragDrop/ProgramDropResolver.h"

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"

namespace Visual {

Core::IBizObjPtr ProgramDropResolver::FindInstrument(const std::string& ticker)
{
    return Exchange::InstrumentProvider::GetInstance()->GetInstrument(ticker, true);
}

Core::IBizObjPtr ProgramDropResolver::FindAccount(const std::string& number)
{
    return Exchange::MoneyProcessor::GetInstance()->FindAccount(number);
}

}  // namespace Visual
