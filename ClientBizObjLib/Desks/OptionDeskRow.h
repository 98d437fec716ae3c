#pragma once
// One strike row of an option desk: the strike and one cell per series
// column (1 to 3), of one side (the desk keeps put rows and call rows
// apart). UI thread only.
#include <memory>
#include <string_view>
#include <vector>

#include "ClientBizObjLib/Desks/OptionDeskRowInstrument.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {
class InstrumentWithOptions;
class OptionSeries;
}  // namespace Exchange

namespace Desks {

class OptionDeskRow final : public Core::BizObjImpl<OptionDeskRow, Core::BizObj> {
public:
    Core::DoubleAttr<OptionDeskRow, 0> Strike;
    // The row owns its cells.
    Core::One2OneAssocAttr<OptionDeskRow, OptionDeskRowInstrument, Core::HoldStrong, 1> Symbol1;
    Core::One2OneAssocAttr<OptionDeskRow, OptionDeskRowInstrument, Core::HoldStrong, 2> Symbol2;
    Core::One2OneAssocAttr<OptionDeskRow, OptionDeskRowInstrument, Core::HoldStrong, 3> Symbol3;
    // The row's strike is the one nearest the underlying's price.
    Core::BoolAttr<OptionDeskRow, 4> StrikeNearFutures;
    Exchange::InstrumentAttr<OptionDeskRow, Exchange::Instrument, 5> SelectedInstrument;

    ~OptionDeskRow() override;
    static void DeclareAttrs(Decl& d);

    // The underlying's series that have not expired at the server's time, in
    // ascending expiry: the ones a board offers and shows.
    static std::vector<std::shared_ptr<Exchange::OptionSeries>>
    LiveSeries(const Exchange::InstrumentWithOptions& underlying);
    // The live series a board shows in its columns by default: from the
    // default series (Exchange::DefaultSeries: not one expiring today) on.
    static std::vector<std::shared_ptr<Exchange::OptionSeries>>
    ShownSeries(const Exchange::InstrumentWithOptions& underlying);
    // A new row of the strike with a cell for each of the first three shown
    // series (ascending expiry); columns without a series stay empty.
    static std::shared_ptr<OptionDeskRow> CreateRow(const Exchange::InstrumentWithOptions& underlying, double strike,
                                                    bool isPut);
    // A new cell of the series in column 1, 2 or 3 (any other: nothing); no
    // cell where the series has no option of the row's strike, so that the
    // board shows it empty rather than a row of zeros.
    void ReplaceCell(int column, const Exchange::OptionSeries& series, bool isPut);
    void RefreshRow(std::int64_t valueType);
    void RefreshRowVolatilities(Core::DateTime time);

    // The column a grid column's attribute path names: the first of
    // "Strike", "Symbol1", "Symbol2", "Symbol3" found in it (case-sensitive)
    // decides; "Strike" means column 1. 0: none.
    static int ColumnOf(std::string_view path);
    // The cell of column 1, 2 or 3; null for none or another column.
    std::shared_ptr<OptionDeskRowInstrument> Cell(int column) const;
};

}  // namespace Desks
