// The registration rows of the module's classes.
#include "ClientBizObjLib/Execution/ClientOrder.h"
#include "ClientBizObjLib/Execution/Module.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Execution/Trade.h"

namespace Domain {

namespace {

using Core::Meta::kEarly;
using Core::Meta::kLate;
using Core::Meta::kReal;

const Core::Meta::ClassRow kExecutionClasses[] = {
    COLVANE_CLASS_ROW(Exchange, Trade, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, ClientOrder, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, OrderProcessor, kReal, kEarly, Exchange::OrderProcessor::kOid),
};

}  // namespace

std::span<const Core::Meta::ClassRow> ExecutionClasses()
{
    return kExecutionClasses;
}

}  // namespace Domain
