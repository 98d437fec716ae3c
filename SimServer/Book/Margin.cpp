#include "SimServer/Book/Margin.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "ClientBizObjLib/Pricing/OptionPriceModel.h"

namespace SimServer::Book {

double LegValue(const MarginLeg& leg, double move, double volatilityShift)
{
    if (!leg.IsOption)
        return leg.Price * (1 + move);
    const double underlying = leg.UnderlyingPrice * (1 + move);
    const double intrinsic = std::max(0.0, leg.IsPut ? leg.Strike - underlying : underlying - leg.Strike);
    if (!(leg.Years > 0))
        return intrinsic;
    double price = intrinsic;
    Exchange::BlackScholesPriceModel::CalculateForYears(
        underlying, leg.Strike, leg.IsPut, leg.Volatility * (1 + volatilityShift), 0, leg.Years, &price, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return price;
}

double ScanMargin(const std::vector<MarginLeg>& legs, const MarginRule& rule)
{
    std::map<int, std::vector<const MarginLeg*>> groups;
    for (const MarginLeg& leg : legs) {
        if (leg.Shares != 0 && leg.PriceStep > 0)
            groups[leg.Root].push_back(&leg);
    }
    const int steps = std::max(1, rule.MoveSteps);
    double total = 0;
    for (const auto& [root, group] : groups) {
        std::vector<double> today;
        for (const MarginLeg* leg : group)
            today.push_back(LegValue(*leg, 0, 0));
        double worst = 0;
        for (int m = -steps; m <= steps; ++m) {
            const double move = rule.Move * m / steps;
            for (const double shift : {-rule.VolatilityShift, 0.0, rule.VolatilityShift}) {
                double pl = 0;
                for (std::size_t k = 0; k < group.size(); ++k) {
                    const MarginLeg& leg = *group[k];
                    pl += (LegValue(leg, move, shift) - today[k]) / leg.PriceStep * leg.StepPrice * leg.Shares;
                }
                worst = std::max(worst, -pl);
            }
        }
        total += worst;
    }
    return std::round(total * 100) / 100;
}

}  // namespace SimServer::Book
