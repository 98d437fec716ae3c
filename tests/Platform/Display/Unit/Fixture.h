#pragma once
// A desktop with a main window and its form, and a page connected to it
// whose messages are kept for the test to read.
#include "Platform/Display/Desktop.h"
#include "Platform/Html/Engine.h"
#include "Platform/Display/Wire.h"
#include "Platform/Html/Events.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "tests/Platform/Display/Host/TestForms.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DisplayTest {

namespace json = boost::json;
using namespace Platform;

class DesktopFixture : public ::testing::Test {
protected:
    Ui::UiLoop loop;
    Ui::WindowManager windows{loop};
    Html::Engine engine{loop};
    Ui::WindowId main = 0;
    std::unique_ptr<Html::View> view;
    Display::Desktop desktop{windows, engine};
    std::vector<std::string> sent;
    std::uint64_t session = 0;

    void Show(const std::string& html)
    {
        main = windows.Create({.title = "Colvane", .rect = Ui::Rect::FromSize(0, 0, 1200, 800)});
        view = std::make_unique<Html::View>(engine, main);
        view->LoadHtml(html);
        windows.Activate(main);
    }
    void Connect()
    {
        sent.clear();
        session = desktop.Open([this](std::shared_ptr<const std::string> m) { sent.push_back(*m); });
    }
    bool Say(const std::string& message) { return desktop.Receive(session, message); }
    json::value Last() const { return json::parse(sent.back()); }
    Html::Element Find(const std::string& selector) const { return view->GetDocument().Select(selector); }
    std::string Id(const std::string& selector) const { return std::to_string(Find(selector).Id()); }
    std::string W() const { return std::to_string(main); }
    void TearDown() override
    {
        desktop.CloseAll();
        view.reset();
    }
};

// The patches a batch holds, over all its windows.
inline int CountPatches(const json::value& batch)
{
    int n = 0;
    for (const auto& group : batch.at("p").as_array())
        n += int(group.as_array().at(1).as_array().size());
    return n;
}

// A document's tree as the wire carries it.
inline std::string CellsTreeOf(const Html::View& view)
{
    std::string out;
    Platform::Display::AppendTree(out, view.GetDocument().Root().Raw());
    return out;
}

}  // namespace DisplayTest
