// The registration rows of the module's classes.
#include "ClientBizObjLib/ExecStrategy/ArbitrageInstrumentView.h"
#include "ClientBizObjLib/ExecStrategy/ArbitrageStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/BuildCopyStgPrc.h"
#include "ClientBizObjLib/ExecStrategy/BuildReverseStgPrc.h"
#include "ClientBizObjLib/ExecStrategy/BuyFlexOptionStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/DeleteStrategyPrc.h"
#include "ClientBizObjLib/ExecStrategy/HunterIVStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/HedgingStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/IClientView.h"
#include "ClientBizObjLib/ExecStrategy/LimitStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/MarketMakerStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/Module.h"
#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"
#include "ClientBizObjLib/ExecStrategy/SellFlexOptionStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/SpeedTestStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/RangeHedgerStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/ReHedgerStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/StrategyLogViewer.h"
#include "ClientBizObjLib/ExecStrategy/StartStrategyPrc.h"
#include "ClientBizObjLib/ExecStrategy/StopStrategyPrc.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/StrategySelector.h"
#include "ClientBizObjLib/ExecStrategy/VolatilityLimitStrategyView.h"

namespace Domain {

namespace {

using Core::Meta::kAbstract;
using Core::Meta::kEarly;
using Core::Meta::kLate;
using Core::Meta::kReal;

const Core::Meta::ClassRow kExecStrategyClasses[] = {
    COLVANE_CLASS_ROW(ExecStrategy, IClientView, kAbstract, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, StrategyProcessor, kReal, kEarly, ExecStrategy::StrategyProcessor::kOid),
    COLVANE_CLASS_ROW(ExecStrategy, DropDataItem, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, StrategyItem, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, StrategySelector, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, BuildReverseStgPrc, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, BuildCopyStgPrc, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, StartStrategyPrc, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, StopStrategyPrc, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, DeleteStrategyPrc, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, StrategyLogItem, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, StrategyLogViewer, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, OneInstrumentView, kAbstract, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, LimitStrategyView, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, VolatilityLimitStrategyView, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, SpeedTestStrategyView, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, MarketMakerStrategyView, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, HedgingStrategyView, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, RangeHedgerStrategyView, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, ReHedgerStrategyView, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, ArbitrageInstrumentView, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, ArbitrageStrategyView, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, ConnectedOrdersStrategyView, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, BuyFlexOptionStrategyView, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, SellFlexOptionStrategyView, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, HunterIVStrategyView, kReal, kLate),
    COLVANE_CLASS_ROW(ExecStrategy, DeleteFromArbitragePrc, kReal, kLate),
};

}  // namespace

std::span<const Core::Meta::ClassRow> ExecStrategyClasses()
{
    return kExecStrategyClasses;
}

}  // namespace Domain
