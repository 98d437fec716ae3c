#pragma once
// A strategy template: a named recipe of legs relative to whatever
// underlying and series the monitor looks at, grouped by a free class word.
// Kept in the local database; names are unique.
#include <string>
#include <vector>

#include "ClientBizObjLib/OptionStrategies/OptionStrategyItem.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace OptionStrategies {

class OptionStrategy final : public Core::BizObjImpl<OptionStrategy, Core::BizObj> {
public:
    Core::StringAttr<OptionStrategy, 0> Name;
    Core::One2ManyAssocAttr<OptionStrategy, OptionStrategyItem, 1> Items;
    Core::StringAttr<OptionStrategy, 2> Comments;
    Core::StringAttr<OptionStrategy, 3> StrategyClass;
    Core::IntAttr<OptionStrategy, 4> ItemCount;

    static void DeclareAttrs(Decl& d);

    void OnModeChanged(Core::BizObjMode mode) override;
    // "A strategy named '{}' exists" when another stored template has the
    // name: checked before a save, so that a copy or an import that keeps a
    // name is refused with that text rather than by the database.
    void CheckUserRestrictions(std::vector<std::string>& messages) override;

    // Whether a stored template other than `self` (may be null) has the name.
    static bool NameTaken(const std::string& name, const OptionStrategy* self);

private:
    void CountItems(int& value);
};

}  // namespace OptionStrategies
