// The registration rows of the module's classes.
#include "ClientBizObjLib/Instruments/Equity.h"
#include "ClientBizObjLib/Instruments/ExchangeName.h"
#include "ClientBizObjLib/Instruments/ExpDate.h"
#include "ClientBizObjLib/Instruments/Futures.h"
#include "ClientBizObjLib/Instruments/Index.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/InstrumentSelector.h"
#include "ClientBizObjLib/Instruments/Module.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"

namespace Domain {

namespace {

using Core::Meta::kAbstract;
using Core::Meta::kEarly;
using Core::Meta::kLate;
using Core::Meta::kReal;

const Core::Meta::ClassRow kInstrumentsClasses[] = {
    COLVANE_CLASS_ROW(Exchange, Instrument, kAbstract, kLate),
    COLVANE_CLASS_ROW(Exchange, ExpDate, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, InstrumentProvider, kReal, kEarly, Exchange::InstrumentProvider::kOid),
    COLVANE_CLASS_ROW(Exchange, Option, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, OptionSeries, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, InstrumentWithOptions, kAbstract, kLate),
    COLVANE_CLASS_ROW(Exchange, Futures, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, ExchangeName, kReal, kLate).Stored(),
    COLVANE_CLASS_ROW(Exchange, InstrumentSelector, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, Index, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, Equity, kReal, kLate),
};

}  // namespace

std::span<const Core::Meta::ClassRow> InstrumentsClasses()
{
    return kInstrumentsClasses;
}

}  // namespace Domain
