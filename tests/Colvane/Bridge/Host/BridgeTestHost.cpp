// Shows forms bound to business objects through the browser display, for the
// script bridge's browser tests: an order ticket bound to one order and a grid
// of the live orders of a book. Prints "URL <url>" once the display listens,
// then reads commands from its standard input, one a line, each run on the UI
// thread:
//   set <attribute> <text>            sets an attribute of the ticket's order
//   add <ticker> <price> <qty>        adds an order to the book
//   remove <ticker>                   removes the book's order of that ticker
//   print                             "ORDER Ticker=... Price=... Qty=... Side=..."
// It ends when its standard input does.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/Colvane/Bridge/Host/BridgeForms.h"
#include "tests/Support/BrowserHost.h"
#include "Colvane/Grid/GridBhv.h"
#include "CoreObjLib/AttrConverter.h"
#include "Platform/Display/Desktop.h"
#include "Platform/Ui/Window.h"
#include "tests/Colvane/Script/ScriptFixture.h"

using namespace Platform;
using namespace ScriptTest;

namespace {

void Apply(const std::string& line, Order& order, Book& book)
{
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "set") {
        std::string attr, text;
        in >> attr;
        std::getline(in >> std::ws, text);
        Core::AttrConverter::FromString(&order.GetAttr(attr), text);
    } else if (command == "add") {
        std::string ticker;
        double price = 0;
        int qty = 0;
        in >> ticker >> price >> qty;
        auto o = MakeOrder(ticker, price, qty);
        o->Active.Set(true, true);
        o->Placed.Set(boost::posix_time::ptime(boost::gregorian::date(2026, 12, 13), boost::posix_time::hours(9)),
                      true);
        book.Orders.AddObject(o);
    } else if (command == "remove") {
        std::string ticker;
        in >> ticker;
        for (std::size_t i = 0; i < book.Orders.GetCount(); ++i) {
            auto o = book.Orders.GetObjectAt(i);
            if (static_cast<Order&>(*o).Ticker.Get() == ticker) {
                book.Orders.DeleteObject(o);
                break;
            }
        }
    } else if (command == "print") {
        std::string price;
        Core::AttrConverter::AttrToString(&order.Price, price);
        std::cout << "ORDER Ticker=" << order.Ticker.Get() << " Price=" << price << " Qty=" << order.Qty.Get()
                  << " Side=" << order.Side.GetString() << std::endl;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const TestHost::Options options(argc, argv);
    UseClasses();
    Ui::UiLoop loop;
    Ui::WindowManager windows(loop);
    Html::Engine engine(loop);
    if (!options.Forms().empty())
        engine.SetFormsFolder(options.Forms());
    Grid::GridBhv::Register(engine.Behaviors());

    auto order = MakeOrder("ESZ6", 4512.25, 3);
    order->Side.SetString("Buy", true);
    order->Active.Set(true, true);
    auto book = Book::Create();
    book->Name.Set("Main", true);
    const struct {
        const char* ticker;
        double price;
        int qty;
        std::int64_t volume;
        int hour;
    } rows[] = {{"NQH7", 21040.5, 2, 180000, 9},
                {"ESZ6", 4512.25, 10, 1250000, 10},
                {"clf7", 71.32, 5, 420000, 11},
                {"GCG7", 2051.8, 1, 96000, 12},
                {"ZNH7", 110.5, 25, 760000, 13}};
    for (const auto& r : rows) {
        auto o = MakeOrder(r.ticker, r.price, r.qty);
        o->Volume.Set(r.volume, true);
        o->Side.SetString(r.qty % 2 ? "Sell" : "Buy", true);
        o->Active.Set(r.hour % 2 == 1, true);
        o->Placed.Set(boost::posix_time::ptime(boost::gregorian::date(2026, 12, 13), boost::posix_time::hours(r.hour)),
                      true);
        book->Orders.AddObject(o, true);
    }

    const auto style = Display::Style::Caption | Display::Style::SysMenu | Display::Style::ThickFrame;
    const Ui::WindowId ticketId =
        windows.Create({.title = "Order ticket", .rect = Ui::Rect::FromSize(40, 40, 460, 300), .style = style});
    const Ui::WindowId gridId =
        windows.Create({.title = "Orders", .rect = Ui::Rect::FromSize(540, 40, 1000, 420), .style = style});
    auto ticket = std::make_unique<Window>(engine, ticketId, order);
    auto grid = std::make_unique<Window>(engine, gridId, book);
    ticket->view.LoadHtml(BridgeTest::TicketForm());
    grid->view.LoadHtml(BridgeTest::GridForm());
    windows.Activate(gridId);

    TestHost::Serve(loop, windows, engine, [&](const std::string& line) { Apply(line, *order, *book); });
    ticket.reset();
    grid.reset();
    TestHost::Exit();
}
