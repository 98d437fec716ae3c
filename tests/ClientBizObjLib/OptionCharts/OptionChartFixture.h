#pragma once
// The option chart's tests: the calculators' market (futures "CF" at 100,
// step 1, calls and puts 90/100/110 in 30 days), the chart's classes, and a
// steady clock the test steps by hand.
#include <chrono>
#include <memory>
#include <string>

#include "ClientBizObjLib/OptionCharts/Module.h"
#include "ClientBizObjLib/OptionCharts/OptionChart.h"
#include "CoreObjLib/SteadyClock.h"
#include "Protocol/Packets/Records.h"
#include "tests/ClientBizObjLib/Calculators/CalculatorFixture.h"

namespace OptionChartsTest {

using Charts::OptionChart;
using Charts::OptionChartPosition;

class OptionChartFixture : public CalculatorsTest::CalculatorFixture {
protected:
    static void SetUpTestSuite()
    {
        CalculatorFixture::SetUpTestSuite();
        static const bool registered = [] {
            Core::Meta::RegisterClasses(Domain::OptionChartsClasses());
            Core::Meta::BizObjFactory::Instance().InitializeClasses();
            return true;
        }();
        (void)registered;
    }
    void SetUp() override
    {
        CalculatorFixture::SetUp();
        steady = Core::SteadyTime{} + std::chrono::hours(1);
        Core::SetSteadyClock([this] { return steady; });
    }
    void TearDown() override
    {
        Core::SetSteadyClock({});
        CalculatorFixture::TearDown();
    }

    // A chart in bomCreated holding the positions.
    static std::shared_ptr<OptionChart> Chart() { return OptionChart::Create(Core::Uuid::New()); }
    static std::shared_ptr<OptionChartPosition> Add(OptionChart& chart, const std::string& ticker, double shares,
                                                    double open, double close = 0)
    {
        auto p = OptionChartPosition::Create(Core::Uuid::New());
        p->Ticker.Set(Instr(ticker));
        p->Shares.Set(shares);
        p->OpenPrice.Set(open);
        p->ClosePrice.Set(close);
        chart.Positions.AddObject(p);
        return p;
    }
    static void Work(OptionChart& chart)
    {
        for (const auto& p : chart.Positions)
            p->SetMode(Core::bomWork);
        chart.SetMode(Core::bomWork);
    }

    Core::SteadyTime steady;
};

}  // namespace OptionChartsTest
