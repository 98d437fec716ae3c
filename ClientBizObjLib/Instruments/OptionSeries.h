#pragma once
// The options of one underlying and one expiry, calls and puts apart, each
// side ordered by strike.
#include <memory>
#include <vector>

#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocMapAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {

class Instrument;
class Option;

class OptionSeries final : public Core::BizObjImpl<OptionSeries, Core::BizObj> {
public:
    Core::DateTimeAttr<OptionSeries, 0> ExpDate;
    // Weak: the underlying holds its series.
    Core::One2OneAssocAttr<OptionSeries, Instrument, Core::HoldWeak, 1> ParentInstrument;
    Core::One2ManyAssocMapAttr<OptionSeries, double, Option, 2> Calls;
    Core::One2ManyAssocMapAttr<OptionSeries, double, Option, 3> Puts;

    static void DeclareAttrs(Decl& d);

    // Files the option by its side and strike and links it to this series.
    // A second option with a strike already held is logged and not filed.
    void AddOption(const std::shared_ptr<Option>& option);
    // Takes the option out of its side; nothing when this series does not
    // hold that very object.
    void RemoveOption(const std::shared_ptr<Option>& option);
    // The option of that side whose strike equals the given one exactly.
    std::shared_ptr<Option> GetOptionByStrike(bool isPut, double strike) const;
    // Appends to out at most count options of one side, in ascending strike
    // order: the window that starts offset strikes from the strike nearest to
    // price (a tie takes the higher strike; a price above every strike is
    // nearest to the highest), the offset stopping at either end. A price of
    // 0 means the underlying's Last. Throws when out is still empty.
    void GetOptionsAroundPrice(bool isPut, int offset, int count, std::vector<std::shared_ptr<Option>>& out,
                               double price) const;
};

}  // namespace Exchange
