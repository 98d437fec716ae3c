// Dragging from the option desk: the program's drag process of its rows puts
// the option of the cell in the column the drag began on, for every row in
// selection order; a cell without an option adds nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Desks/OptionDeskRow.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "Colvane/AppClasses.h"
#include "Colvane/DragDrop/DragOptionDeskRowPrc.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ProcessCall.h"

namespace {

using Desks::OptionDeskRow;
using Desks::OptionDeskRowInstrument;

constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

struct OptionDeskDrag : ::testing::Test {
    static void SetUpTestSuite()
    {
        Colvane::RegisterAllClasses();
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
    }

    std::shared_ptr<Exchange::Option> MakeOption(const std::string& ticker)
    {
        auto option = Exchange::Option::Create();
        option->Ticker = ticker;
        options.push_back(option);
        return option;
    }
    // A row with a cell per column; an empty ticker leaves that cell's option out.
    std::shared_ptr<OptionDeskRow> Row(const std::vector<std::string>& tickers)
    {
        auto row = OptionDeskRow::Create();
        for (int column = 1; column <= 3; ++column) {
            auto cell = OptionDeskRowInstrument::Create();
            if (!tickers[column - 1].empty())
                cell->Symbol.Set(MakeOption(tickers[column - 1]));
            if (column == 1)
                row->Symbol1.Set(cell);
            else if (column == 2)
                row->Symbol2.Set(cell);
            else
                row->Symbol3.Set(cell);
        }
        return row;
    }
    static std::string Drag(const std::vector<Core::IBizObjPtr>& rows, const std::string& path)
    {
        auto* cls = Core::Meta::BizObjFactory::Instance().FindClassInfo("DragOptionDeskRowPrc", true);
        auto drag = std::dynamic_pointer_cast<Desks::DragOptionDeskRowPrc>(cls->CreateObject(Core::Uuid{}));
        drag->DragAttrPath = path;
        Core::ProcessCall call("OptionDeskRow", rows, rows.front(), 0);
        std::vector<std::string> messages;
        EXPECT_TRUE(drag->Run(call, nullptr, messages));
        return drag->DragData.Get();
    }
    static std::string Item(const std::string& ticker)
    {
        return "<Item Ticker=\"" + ticker + "\" Shares=\"0.0\" Price=\"0.0\" Account=\"\"/>";
    }

    std::vector<std::shared_ptr<Exchange::Option>> options;
};

TEST_F(OptionDeskDrag, PayloadsOfTheColumnTheDragBeganOn)
{
    auto a = Row({"SIC1-100", "SIC2-100", "SIC3-100"});
    auto b = Row({"", "", ""});
    auto c = Row({"SIC1-110", "SIC2-110", ""});
    const std::string empty = Drag({b}, "Symbol1.Bid");
    const struct {
        const char* path;
        std::string payload;
    } cases[] = {
        {"Strike", std::string(kHeader) + "<DragData>" + Item("SIC1-100") + Item("SIC1-110") + "</DragData>"},
        {"Symbol2.Bid", std::string(kHeader) + "<DragData>" + Item("SIC2-100") + Item("SIC2-110") + "</DragData>"},
        {"Symbol3.Last", std::string(kHeader) + "<DragData>" + Item("SIC3-100") + "</DragData>"},
        {"OI", empty},
        {"", empty},
    };
    for (const auto& c_ : cases)
        EXPECT_EQ(Drag({a, b, c}, c_.path), c_.payload) << c_.path;
    // A row without options gives no item, whatever the column.
    for (const char* path : {"Strike", "Symbol1.Ask", "Symbol2.Ask", "Symbol3.Ask"})
        EXPECT_EQ(Drag({b}, path), empty) << path;
    EXPECT_EQ(empty.find("<Item"), std::string::npos) << empty;
}

}  // namespace
