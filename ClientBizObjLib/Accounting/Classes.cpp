// The registration rows of the module's classes.
#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/AccountHistory.h"
#include "ClientBizObjLib/Accounting/AggPosition.h"
#include "ClientBizObjLib/Accounting/BuildHistoryViewerPrc.h"
#include "ClientBizObjLib/Accounting/ClosePositionPrc.h"
#include "ClientBizObjLib/Accounting/EnableTransactionsPrc.h"
#include "ClientBizObjLib/Accounting/GraphItem.h"
#include "ClientBizObjLib/Accounting/HistoryViewer.h"
#include "ClientBizObjLib/Accounting/MMGuarantyItem.h"
#include "ClientBizObjLib/Accounting/MMGuarantyViewer.h"
#include "ClientBizObjLib/Accounting/Module.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Accounting/OrderStatus.h"
#include "ClientBizObjLib/Accounting/OrderStatusHistory.h"
#include "ClientBizObjLib/Accounting/Position.h"
#include "ClientBizObjLib/Accounting/PositionRequests.h"
#include "ClientBizObjLib/Accounting/ShowOrderStatusHistoryPrc.h"

namespace Domain {

namespace {

using Core::Meta::kEarly;
using Core::Meta::kLate;
using Core::Meta::kReal;

const Core::Meta::ClassRow kAccountingClasses[] = {
    COLVANE_CLASS_ROW(Exchange, Position, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, Account, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, AggPosition, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, MoneyProcessor, kReal, kEarly, Exchange::MoneyProcessor::kOid),
    COLVANE_CLASS_ROW(Exchange, ClosePositionPrc, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, EnableTransactionsPrc, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, MMGuarantyViewer, kReal, kEarly, Exchange::MMGuarantyViewer::kOid),
    COLVANE_CLASS_ROW(Exchange, OrderStatusHistory, kReal, kEarly, Exchange::OrderStatusHistory::kOid),
    COLVANE_CLASS_ROW(Exchange, OrderStatus, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, MMGuarantyItem, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, GraphItem, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, AccountHistory, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, HistoryViewer, kReal, kEarly, Exchange::HistoryViewer::kOid),
    COLVANE_CLASS_ROW(Exchange, BuildHistoryViewerPrc, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, ShowOrderStatusHistoryPrc, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, ChangePosGroupObj, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, ChangePosGroupPrc, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, RemovePosFromGroupPrc, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, ExpirationRequestObj, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, ExpirationRequestPrc, kReal, kLate),
};

}  // namespace

std::span<const Core::Meta::ClassRow> AccountingClasses()
{
    return kAccountingClasses;
}

}  // namespace Domain
