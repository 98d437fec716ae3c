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
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Calculators {

// The highest default volatility (percent) a row takes.
inline constexpr double kMaxDefaultVolatility = 1000;

// What both row classes' volatility hook does: refuses a value that is not
// a number or above kMaxDefaultVolatility, stores 0 for one below 0.
bool StoreDefaultVolatility(double& stored, double value);

// Members in declaration order: their ids follow it.
class VolatilityEditorItem final : public Core::BizObjImpl<VolatilityEditorItem, Core::BizObj> {
public:
    Exchange::InstrumentAttr<VolatilityEditorItem, Exchange::Instrument, 0> Ticker;
    Core::BoolAttr<VolatilityEditorItem, 1> StrikeNearFutures;
    Core::DoubleAttr<VolatilityEditorItem, 2> MMVolatility;
    Core::DoubleAttr<VolatilityEditorItem, 3> PosVolatility;
    Core::DoubleAttr<VolatilityEditorItem, 4> OrsinIV;
    Core::DoubleAttr<VolatilityEditorItem, 5> OrsinIV2;
    Core::DoubleAttr<VolatilityEditorItem, 6> CAskIV;
    Core::DoubleAttr<VolatilityEditorItem, 7> CBidIV;
    Core::DoubleAttr<VolatilityEditorItem, 8> PAskIV;
    Core::DoubleAttr<VolatilityEditorItem, 9> PBidIV;
    Exchange::InstrumentAttr<VolatilityEditorItem, Exchange::Instrument, 10> PutTicker;
    Core::DoubleAttr<VolatilityEditorItem, 11> DIV;
    Core::DoubleAttr<VolatilityEditorItem, 12> DMMVolatility;
    Core::DoubleAttr<VolatilityEditorItem, 13> DPosVolatility;
    Core::DoubleAttr<VolatilityEditorItem, 14> DOrsinIV;
    Core::DoubleAttr<VolatilityEditorItem, 15> DOrsinIV2;
    Core::DoubleAttr<VolatilityEditorItem, 16> DCAskIV;
    Core::DoubleAttr<VolatilityEditorItem, 17> DCBidIV;
    Core::DoubleAttr<VolatilityEditorItem, 18> DPAskIV;
    Core::DoubleAttr<VolatilityEditorItem, 19> DPBidIV;

    static void DeclareAttrs(Decl& d);

private:
    bool OnSetVolatility(double& stored, const double& value) { return StoreDefaultVolatility(stored, value); }
};

class VolatilityEditorItemEx final : public Core::BizObjImpl<VolatilityEditorItemEx, Core::BizObj> {
public:
    Exchange::InstrumentAttr<VolatilityEditorItemEx, Exchange::Instrument, 0> Ticker;
    Core::BoolAttr<VolatilityEditorItemEx, 1> StrikeNearFutures;
    Core::DoubleAttr<VolatilityEditorItemEx, 2> MMVolatility;
    Core::DoubleAttr<VolatilityEditorItemEx, 3> PosVolatility;
    Core::DoubleAttr<VolatilityEditorItemEx, 4> OrsinIV;
    Core::DoubleAttr<VolatilityEditorItemEx, 5> OrsinIV2;
    Core::DoubleAttr<VolatilityEditorItemEx, 6> CAskIV;
    Core::DoubleAttr<VolatilityEditorItemEx, 7> CBidIV;
    Core::DoubleAttr<VolatilityEditorItemEx, 8> PAskIV;
    Core::DoubleAttr<VolatilityEditorItemEx, 9> PBidIV;
    Exchange::InstrumentAttr<VolatilityEditorItemEx, Exchange::Instrument, 10> PutTicker;
    Core::DoubleAttr<VolatilityEditorItemEx, 11> DIV;
    Core::DoubleAttr<VolatilityEditorItemEx, 12> DMMVolatility;
    Core::DoubleAttr<VolatilityEditorItemEx, 13> DPosVolatility;
    Core::DoubleAttr<VolatilityEditorItemEx, 14> DOrsinIV;
    Core::DoubleAttr<VolatilityEditorItemEx, 15> DOrsinIV2;
    Core::DoubleAttr<VolatilityEditorItemEx, 16> DCAskIV;
    Core::DoubleAttr<VolatilityEditorItemEx, 17> DCBidIV;
    Core::DoubleAttr<VolatilityEditorItemEx, 18> DPAskIV;
    Core::DoubleAttr<VolatilityEditorItemEx, 19> DPBidIV;

    static void DeclareAttrs(Decl& d);

private:
    bool OnSetVolatility(double& stored, const double& value) { return StoreDefaultVolatility(stored, value); }
};

}  // namespace Calculators
