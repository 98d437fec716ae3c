#pragma once
// One strike row of a volatility editor: the call of the strike (Ticker) and
// the put of the same strike (PutTicker), the market's implied volatilities
// of their four quotes, the two model smiles at the strike, the default
// volatilities the server holds for the call (MMVolatility, PosVolatility,
// which the trader edits and saves) and each column's distance from the
// first smile. Rows are built by their editor and never stored; a row takes
// its call's server defaults again whenever they change (the server sends
// them back after every save), and a default typed or taken shows its
// distance from the first smile at once. The two classes are the rows of
// the two editors; they behave alike.
//
// MMVolatility and PosVolatility: a value below 0 is stored as 0; a value
// that is not a number is refused, so that a save never meets one.
#include "ClientBizObjLib/Calculators/CalculatorRow.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/Meta/AttrGroup.h"
#include "CoreObjLib/PlainAttr.h"

namespace Calculators {

// The highest default volatility (percent) a row takes.
using Exchange::kMaxDefaultVolatility;

// What both row classes' volatility hook does: refuses a value that is not
// a number or above kMaxDefaultVolatility, stores 0 for one below 0.
bool StoreDefaultVolatility(double& stored, double value);

// The columns of both row classes, one attribute group and the rows' glue
// base (see AttrGroup.h): members and declarations in the rows' order (their
// ids follow it).
template <class Row, int N = 0>
class VolatilityRow : public Core::BizObjImpl<Row, Core::BizObj> {
public:
    Exchange::InstrumentAttr<Row, Exchange::Instrument, N> Ticker;
    Core::BoolAttr<Row, N + 1> StrikeNearFutures;
    Core::DoubleAttr<Row, N + 2> MMVolatility;
    Core::DoubleAttr<Row, N + 3> PosVolatility;
    Core::DoubleAttr<Row, N + 4> OrsinIV;
    Core::DoubleAttr<Row, N + 5> OrsinIV2;
    Core::DoubleAttr<Row, N + 6> CAskIV;
    Core::DoubleAttr<Row, N + 7> CBidIV;
    Core::DoubleAttr<Row, N + 8> PAskIV;
    Core::DoubleAttr<Row, N + 9> PBidIV;
    Exchange::InstrumentAttr<Row, Exchange::Instrument, N + 10> PutTicker;
    Core::DoubleAttr<Row, N + 11> DIV;
    Core::DoubleAttr<Row, N + 12> DMMVolatility;
    Core::DoubleAttr<Row, N + 13> DPosVolatility;
    Core::DoubleAttr<Row, N + 14> DOrsinIV;
    Core::DoubleAttr<Row, N + 15> DOrsinIV2;
    Core::DoubleAttr<Row, N + 16> DCAskIV;
    Core::DoubleAttr<Row, N + 17> DCBidIV;
    Core::DoubleAttr<Row, N + 18> DPAskIV;
    Core::DoubleAttr<Row, N + 19> DPBidIV;

protected:
    template <class D>
    static void DeclareColumns(D& d)
    {
        DeclareBuiltRow(d);
        COLVANE_GROUP_ATTR(d, Ticker);
        COLVANE_GROUP_ATTR(d, StrikeNearFutures);
        COLVANE_GROUP_ATTR(d, MMVolatility).SetSetterHook(&VolatilityRow::OnSetVolatility);
        COLVANE_GROUP_ATTR(d, PosVolatility).SetSetterHook(&VolatilityRow::OnSetVolatility);
        COLVANE_GROUP_ATTR(d, OrsinIV);
        COLVANE_GROUP_ATTR(d, OrsinIV2);
        COLVANE_GROUP_ATTR(d, CAskIV);
        COLVANE_GROUP_ATTR(d, CBidIV);
        COLVANE_GROUP_ATTR(d, PAskIV);
        COLVANE_GROUP_ATTR(d, PBidIV);
        COLVANE_GROUP_ATTR(d, PutTicker);
        COLVANE_GROUP_ATTR(d, DIV);
        COLVANE_GROUP_ATTR(d, DMMVolatility);
        COLVANE_GROUP_ATTR(d, DPosVolatility);
        COLVANE_GROUP_ATTR(d, DOrsinIV);
        COLVANE_GROUP_ATTR(d, DOrsinIV2);
        COLVANE_GROUP_ATTR(d, DCAskIV);
        COLVANE_GROUP_ATTR(d, DCBidIV);
        COLVANE_GROUP_ATTR(d, DPAskIV);
        COLVANE_GROUP_ATTR(d, DPBidIV);
    }

private:
    bool OnSetVolatility(double& stored, const double& value) { return StoreDefaultVolatility(stored, value); }
};

class VolatilityEditorItem final : public VolatilityRow<VolatilityEditorItem> {
public:
    static void DeclareAttrs(Decl& d) { DeclareColumns(d); }
};

class VolatilityEditorItemEx final : public VolatilityRow<VolatilityEditorItemEx> {
public:
    static void DeclareAttrs(Decl& d) { DeclareColumns(d); }
};

}  // namespace Calculators
