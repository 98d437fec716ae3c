#include "ClientBizObjLib/OptionCharts/ChartItems.h"

#include <ctime>

#include <boost/date_time/posix_time/conversion.hpp>
#include <fmt/format.h>

#include "ClientBizObjLib/OptionCharts/OptionChart.h"

namespace Charts {

void GrossPLItem::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, ItemName, Core::Meta::NotStored);
    COLVANE_ATTR(d, ItemValue, Core::Meta::NotStored);
    COLVANE_ATTR(d, Chart, Core::Meta::NotStored);
}

std::shared_ptr<GrossPLItem> GrossPLItem::Create(int number, double value)
{
    auto item = Create(Core::Uuid::New());
    item->ItemName.Set(fmt::format("Gross P/L {}", number));
    item->ItemValue.Set(value);
    return item;
}

void GreekGraphItem::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, Name, Core::Meta::NotStored);
    COLVANE_ATTR(d, Chart, Core::Meta::NotStored);
    COLVANE_ATTR(d, Values, Core::Meta::NotStored);
    COLVANE_ATTR(d, Width, Core::Meta::NotStored);
    COLVANE_ATTR(d, Date, Core::Meta::NotStored);
}

std::shared_ptr<GreekGraphItem> GreekGraphItem::Create(int width, std::vector<double> values,
                                                       const Core::DateTime& moment)
{
    auto item = Create(Core::Uuid::New());
    if (!moment.is_special()) {
        const std::tm tm = boost::posix_time::to_tm(moment);
        char text[32];
        item->Name.Set(std::string(text, std::strftime(text, sizeof text, "%d.%m.%Y-%H:%M", &tm)));
    }
    item->Width.Set(width);
    item->Date.Set(moment);
    item->Values.Set(std::move(values));
    return item;
}

}  // namespace Charts
