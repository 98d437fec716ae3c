// The strategy kinds' one declaration of their parameters on the client:
// every view binds exactly what its kind declares as the trader's, with
// values of the declared type; a value the declaration refuses is refused
// in words naming the strategy, the parameter and the rule, and nothing
// reaches the server: not a change of a placed strategy, not a placement,
// not a row of the selector.
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>

#include "ClientBizObjLib/ExecStrategy/ArbitrageInstrumentView.h"
#include "ClientBizObjLib/ExecStrategy/ArbitrageStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/MarketMakerStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/StrategySelector.h"
#include "ClientBizObjLib/ExecStrategy/VolatilityLimitStrategyView.h"
#include "CoreObjLib/Meta/IAttrInfo.h"
#include "CoreObjLib/ProcessCall.h"
#include "Protocol/Strategies/StrategyParams.h"
#include "tests/ClientBizObjLib/ExecStrategy/ExecStrategyFixture.h"

namespace ExecStrategyTest {
namespace {

namespace Decl = Remote::Strategies;
using ::testing::ElementsAre;

class ParamRulesTest : public ExecStrategyFixture {};

// The value types an attribute of a declared type may have.
bool Fits(Decl::ParamType type, Core::ValueType attr)
{
    switch (type) {
    case Decl::ParamType::Bool: return attr == Core::vtBool;
    case Decl::ParamType::Int: return attr == Core::vtInt || attr == Core::vtLong;
    case Decl::ParamType::Double: return attr == Core::vtDouble;
    case Decl::ParamType::Text:
    case Decl::ParamType::Select: return attr == Core::vtString || attr == Core::vtSelectAttr;
    case Decl::ParamType::Instrument: return attr == Core::vtOne2OneAssoc;
    case Decl::ParamType::DateTime: return attr == Core::vtDateTime;
    }
    return false;
}

std::set<std::string> BoundNames(const Core::IBizObj& owner, const ExecStrategy::StrategyUpdateBuider& binder)
{
    std::set<std::string> names;
    for (const Core::IAttr* attr : binder.Bound())
        names.insert(owner.GetClassInfo().GetAttrInfoById(attr->GetID()).GetName());
    return names;
}

std::set<std::string> TraderSets(std::span<const Decl::ParamDecl> params)
{
    std::set<std::string> names;
    for (const Decl::ParamDecl& p : params)
        if (!p.Is(Decl::kReported))
            names.emplace(p.Name);
    return names;
}

TEST_F(ParamRulesTest, EveryViewBindsWhatItsKindDeclaresAsTheTradersWithTheDeclaredTypes)
{
    std::set<std::string> kinds;
    for (Core::Meta::IClassInfo* info : Core::Meta::ClassInfo<IClientView>::Instance().GetDescendants()) {
        if (info->IsAbstract())
            continue;
        auto view = std::dynamic_pointer_cast<IClientView>(info->CreateObject());
        const Decl::KindDecl* kind = Decl::FindKind(view->SrvClassName());
        ASSERT_TRUE(kind) << info->GetName();
        kinds.insert(std::string(kind->ServerClass));
        std::set<std::string> declared;
        kind->ForEach([&](const Decl::ParamDecl& p) {
            if (!p.Is(Decl::kReported))
                declared.emplace(p.Name);
            // What the server reports is shown under its name, of its type.
            if (const Core::Meta::IAttrInfo* attr = info->GetAttrInfoByName(std::string(p.Name), false))
                EXPECT_TRUE(Fits(p.Type, attr->GetAttr(*view).GetType())) << info->GetName() << "." << p.Name;
            else
                EXPECT_TRUE(p.Is(Decl::kReported)) << info->GetName() << " lacks " << p.Name;
        });
        EXPECT_EQ(BoundNames(*view, view->Binder()), declared) << info->GetName();
    }
    // Every declared kind has its view.
    EXPECT_EQ(kinds.size(), Decl::Kinds().size());

    auto leg = ExecStrategy::ArbitrageInstrumentView::Create();
    EXPECT_EQ(BoundNames(*leg, leg->Binder()), TraderSets(Decl::FindKind("ArbitrageExecStrategy")->Legs));
    // The panel edits a leg's declared settings under its list of legs.
    auto arbitrage = ExecStrategy::ArbitrageStrategyView::Create();
    EXPECT_THAT(arbitrage->PanelFields(),
                ::testing::HasSubstr("L Tickers\nE Shares\nE EnableLimitEnter\nE MaxOrderDepth\nE Coeff\n"));
}

// The panel's line of a parameter, as PanelFields lists it.
std::string PanelLine(const std::string& fields, const std::string& name)
{
    std::size_t at = 0;
    while (at < fields.size()) {
        const std::size_t end = fields.find('\n', at);
        const std::string line = fields.substr(at, end - at);
        if (line.size() > 2 && line.substr(2, name.size()) == name &&
            (line.size() == 2 + name.size() || line[2 + name.size()] == ' '))
            return line;
        at = end == std::string::npos ? fields.size() : end + 1;
    }
    return "";
}

TEST_F(ParamRulesTest, ThePanelShowsPricesInTheirStepsVolatilitiesRatiosAndModelPricesWithTheirDecimalsAndMarksChoices)
{
    const struct {
        const char* Kind;
        const char* Name;
        const char* Line;
    } cases[] = {
        // An order's price: in the decimals of its instrument's price step.
        {"LimitExecStrategy", "Price", "P Price step"},
        {"LimitExecStrategy", "Shares", "P Shares"},
        // Not a price a strategy's order goes at: as the number is.
        {"LimitExecStrategy", "StopPrice", "P StopPrice"},
        {"LimitExecStrategy", "OpenPrice", "R OpenPrice"},
        // The volatility kinds' Price is a volatility, so are what they report.
        {"VolatilityLimitExecStrategy", "Price", "P Price %.2f"},
        {"VolatilityLimitExecStrategy", "BidVol", "R BidVol %.2f"},
        {"VolatilityLimitExecStrategy", "UseVolatility", "R UseVolatility %.2f"},
        {"VolatilityLimitExecStrategy", "ExpectedOrderPrice", "R ExpectedOrderPrice"},
        {"HunterIVExecStrategy", "Price", "P Price %.2f"},
        {"HunterIVExecStrategy", "AskVol", "R AskVol %.2f"},
        // A model's price, off any step.
        {"HunterIVExecStrategy", "if_Price", "R if_Price %.2f"},
        {"BuyFlexOptionExecStrategy", "CurOptPrice", "R CurOptPrice %.2f"},
        {"MarketMakerExecStrategy", "Volatility", "P Volatility %.2f"},
        {"BuyFlexOptionExecStrategy", "Volatility", "P Volatility %.2f"},
        {"BuyFlexOptionExecStrategy", "CurOptDelta", "R CurOptDelta %.4f"},
        {"HedgingExecStrategy", "TickerDelta", "R TickerDelta %.4f"},
        {"HedgingExecStrategy", "Level", "P Level"},
        // A value picked among texts is marked so: the panel offers its choices.
        {"VolatilityLimitExecStrategy", "VolatilityType", "P VolatilityType choice"},
        {"MarketMakerExecStrategy", "Type", "P Type choice"},
        {"BuyFlexOptionExecStrategy", "OptionType", "P OptionType choice"},
        {"HedgingExecStrategy", "HedgeType", "P HedgeType choice"},
    };
    for (const auto& c : cases) {
        std::shared_ptr<IClientView> view;
        for (Core::Meta::IClassInfo* info : Core::Meta::ClassInfo<IClientView>::Instance().GetDescendants())
            if (!info->IsAbstract() && !view) {
                auto made = std::dynamic_pointer_cast<IClientView>(info->CreateObject());
                if (made->SrvClassName() == c.Kind)
                    view = made;
            }
        ASSERT_TRUE(view) << c.Kind;
        EXPECT_EQ(PanelLine(view->PanelFields(), c.Name), c.Line) << c.Kind;
    }
}

TEST_F(ParamRulesTest, ARefusalNamesTheStrategyTheParameterAndTheRule)
{
    const std::string shares = "Shares must be a whole number from -1,000,000 to 1,000,000, not 0";
    const struct {
        const char* Kind;
        const char* Ticker;
        const char* Name;
        const char* Text;
        std::optional<std::string> Refused;
    } cases[] = {
        {"LimitExecStrategy", "FUT", "Shares", "-5", std::nullopt},
        {"LimitExecStrategy", "FUT", "Shares", "1000000", std::nullopt},
        {"LimitExecStrategy", "FUT", "Shares", "1000001", shares},
        {"LimitExecStrategy", "FUT", "Shares", "0", shares},
        {"LimitExecStrategy", "FUT", "Shares", "2.5", shares},
        {"LimitExecStrategy", "FUT", "Shares", "1e400", shares},
        {"LimitExecStrategy", "FUT", "Shares", "", shares},
        {"LimitExecStrategy", "FUT", "Price", "153000.0", std::nullopt},
        {"LimitExecStrategy", "FUT", "Price", "153000.5", "Price must be a price above 0 on the step 1"},
        {"LimitExecStrategy", "FUT", "Price", "153000.0000001", "Price must be a price above 0 on the step 1"},
        {"LimitExecStrategy", "FUT", "Price", "-100.0", "Price must be a price above 0 on the step 1"},
        {"LimitExecStrategy", "FUT", "Price", "0.0", "Price must be a price above 0 on the step 1"},
        {"LimitExecStrategy", "FUTC100", "Price", "5.05", std::nullopt},
        {"LimitExecStrategy", "FUTC100", "Price", "5.02", "Price must be a price above 0 on the step 0.05"},
        {"LimitExecStrategy", "", "Price", "5.02", std::nullopt},  // no instrument: no step to judge by
        {"LimitExecStrategy", "FUT", "BasketSize", "-1", "BasketSize must be a whole number from 0 to 2,147,483,647"},
        {"LimitExecStrategy", "FUT", "Comment", "any text", std::nullopt},
        {"VolatilityLimitExecStrategy", "FUTC100", "Price", "1000.0", std::nullopt},
        {"VolatilityLimitExecStrategy", "FUTC100", "Price", "1000.5", "Price must be a number from 0 to 1,000"},
        {"VolatilityLimitExecStrategy", "FUTC100", "Price", "nan", "Price must be a number from 0 to 1,000"},
        {"VolatilityLimitExecStrategy", "FUTC100", "Price", "23.4", std::nullopt},
        // The market maker keeps 0 until the trader sets it: its restriction
        // says so at the start.
        {"MarketMakerExecStrategy", "FUT", "Shares", "0", std::nullopt},
        {"MarketMakerExecStrategy", "FUT", "Spread", "0", "Spread must be a whole number from 1 to 50,000"},
        {"HedgingExecStrategy", "FUT", "Level", "-3.0", std::nullopt},
        {"HedgingExecStrategy", "FUT", "Step", "100001.0", "Step must be a number from 0 to 100,000"},
        {"BuyFlexOptionExecStrategy", "FUT", "Rate", "101.0", "Rate must be a number from -100 to 100"},
        {"ArbitrageExecStrategy", "", "FUT|Shares", "-2", std::nullopt},
        {"ArbitrageExecStrategy", "", "FUT|Shares", "1.5",
         "Shares must be a whole number from -1,000,000 to 1,000,000"},
    };
    for (const auto& c : cases) {
        ExecStrategy::IClientViewPtr view;
        for (Core::Meta::IClassInfo* info : Core::Meta::ClassInfo<IClientView>::Instance().GetDescendants())
            if (!info->IsAbstract() && info->GetStrings().GetString("SrvClassName", nullptr, true) == c.Kind)
                view = std::dynamic_pointer_cast<IClientView>(info->CreateObject());
        ASSERT_TRUE(view) << c.Kind;
        if (*c.Ticker)
            std::dynamic_pointer_cast<ExecStrategy::OneInstrumentView>(view)->Ticker.Set(Instr(c.Ticker));
        const std::optional<std::string> refused = view->Refusal(c.Name, c.Text);
        const std::optional<std::string> expected =
            c.Refused ? std::optional<std::string>(view->StgName.Get() + ": " + *c.Refused) : std::nullopt;
        EXPECT_EQ(refused, expected) << c.Kind << " " << c.Name << "=" << c.Text;
    }
}

TEST_F(ParamRulesTest, ARefusedChangeOfAPlacedStrategyIsPutBackAndNotSent)
{
    auto view = Listed({{"Ticker", "FUT"}, {"Price", "100.0"}, {"Shares", "3"}});
    try {
        view->Shares.Set(0);
        FAIL() << "a sale of none was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  view->StgName.Get() + ": Shares must be a whole number from -1,000,000 to 1,000,000, not 0");
    }
    EXPECT_EQ(view->Shares.Get(), 3);
    EXPECT_THROW(view->Price.Set(100.5), std::invalid_argument);
    EXPECT_EQ(view->Price.Get(), 100.0);
    EXPECT_TRUE(Changes().empty());
    // A value the kind takes goes as before, with what moves with it.
    view->Shares.Set(-5);
    view->Price.Set(101.0);
    EXPECT_THAT(Changes(), ElementsAre("BasketSize=5", "Shares=-5", "Price=101.0"));
}

TEST_F(ParamRulesTest, APlacementWithARefusedValueSendsNothingAndSaysWhy)
{
    auto view = LimitStrategyView::Create();
    view->Account.Set(mp->FindAccount("A"));
    view->InitFromDrop(Instr("FUT"), 3, 101.5);
    view->BasketSize.Set(-1);
    try {
        Processor()->AddStrategy(view);
        FAIL() << "placed";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Limit: BasketSize must be a whole number from 0 to 2,147,483,647\n"
                  "Limit: Price must be a price above 0 on the step 1");
    }
    EXPECT_TRUE(Sent<Remote::Calls::PlaceExecStrategy>().empty());
    EXPECT_EQ(Processor()->Strategies.GetSize(), 0u);
}

TEST_F(ParamRulesTest, TheSelectorJudgesEveryRowBeforePlacingAny)
{
    const struct {
        double Shares;
        double Price;
        const char* Refused;
    } cases[] = {
        {2.5, 105, "Limit: Shares must be a whole number from -1,000,000 to 1,000,000, not 0"},
        {1e7, 105, "Limit: Shares must be a whole number from -1,000,000 to 1,000,000, not 0"},
        {5, 105.5, "Limit: Price must be a price above 0 on the step 1"},
        {5, -100, "Limit: Price must be a price above 0 on the step 1"},
    };
    for (const auto& c : cases) {
        auto selector = ExecStrategy::StrategySelector::Build();
        selector->Account.Set(mp->FindAccount("A"));
        selector->AddDroppedItem(Instr("FUT"), nullptr, 1, 105);
        selector->AddDroppedItem(Instr("FUT"), nullptr, c.Shares, c.Price);
        std::shared_ptr<ExecStrategy::StrategyItem> limit;
        for (const auto& item : selector->Strategies)
            if (item->Name.Get() == "Limit")
                limit = item;
        std::vector<std::string> messages;
        Core::ProcessCall call("StrategyItem", {limit}, limit, 0);
        EXPECT_FALSE(limit->StartStrategy(call, limit, messages)) << c.Shares << "@" << c.Price;
        EXPECT_THAT(messages, ElementsAre(c.Refused)) << c.Shares << "@" << c.Price;
        EXPECT_TRUE(Sent<Remote::Calls::PlaceExecStrategy>().empty()) << c.Shares << "@" << c.Price;
        EXPECT_EQ(selector->DropItems.GetSize(), 2u);
    }
}

}  // namespace
}  // namespace ExecStrategyTest
