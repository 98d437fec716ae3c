#include "Platform/Automation/ComError.h"
#include "Platform/Automation/DispatchObject.h"

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace Platform::Automation;

namespace {

struct Sample : DispatchObject {
    std::vector<Variant> lastArgs;
    double level = 1.5;
    std::vector<double> cells = {0, 0, 0};
    Sample()
    {
        AddMethod("Add", 2, 1, [this](Args a) {
            lastArgs.assign(a.begin(), a.end());
            return Variant(a[0].ToDouble() + a[1].ToDouble());
        });
        AddProperty(
            "Level", [this](Args) { return Variant(level); }, [this](Args, const Variant& v) { level = v.ToDouble(); });
        AddProperty(
            "Cell", [this](Args i) { return Variant(cells.at(static_cast<std::size_t>(i[0].ToInt32()))); },
            [this](Args i, const Variant& v) { cells.at(static_cast<std::size_t>(i[0].ToInt32())) = v.ToDouble(); }, 1);
        AddProperty("Name", [](Args) { return Variant("sample"); });
        AddMethod("Fail", 0, [](Args) -> Variant { throw std::runtime_error("no data"); });
    }
};

std::int32_t ResultOf(const std::function<void()>& f, std::string* description = nullptr)
{
    try {
        f();
    } catch (const ComError& e) {
        if (description)
            *description = e.Description();
        return e.Result();
    }
    return Result::Ok;
}

}  // namespace

TEST(DispatchObject, CallsMembersByNameAndNumber)
{
    Sample s;
    EXPECT_EQ(s.GetIdOfName("add"), 1);
    EXPECT_EQ(s.GetIdOfName("LEVEL"), 2);
    const Variant args[] = {Variant(2), Variant(3.5)};
    EXPECT_EQ(CallMethod(s, "Add", args), Variant(5.5));
    ASSERT_EQ(s.lastArgs.size(), 3u);  // the optional one padded
    EXPECT_EQ(s.lastArgs[0], Variant(2));
    EXPECT_TRUE(s.lastArgs[2].IsEmpty());

    // Reverse order on the wire.
    DispParams p{{Variant("c"), Variant(20), Variant(10)}, {}};
    EXPECT_EQ(s.Invoke(1, InvokeMethod, p), Variant(30.0));
    EXPECT_EQ(s.lastArgs[2], Variant("c"));

    PutProperty(s, "Level", Variant(7));
    EXPECT_EQ(GetProperty(s, "Level"), Variant(7.0));
    const Variant index[] = {Variant(2)};
    PutProperty(s, "Cell", Variant(9.25), index);
    EXPECT_EQ(s.cells[2], 9.25);
    EXPECT_EQ(GetProperty(s, "Cell", index), Variant(9.25));
}

TEST(DispatchObject, DescribesItsMembers)
{
    Sample s;
    const auto* info = s.GetTypeInfo();
    ASSERT_NE(info, nullptr);
    std::vector<std::tuple<std::string, DispId, InvokeFlags, int>> got;
    for (const MemberDesc& d : *info)
        got.emplace_back(d.name, d.id, d.kind, d.paramCount);
    const std::vector<std::tuple<std::string, DispId, InvokeFlags, int>> want = {
        {"Add", 1, InvokeMethod, 3},       {"Level", 2, InvokePropertyGet, 0}, {"Level", 2, InvokePropertyPut, 1},
        {"Cell", 3, InvokePropertyGet, 1}, {"Cell", 3, InvokePropertyPut, 2},  {"Name", 4, InvokePropertyGet, 0},
        {"Fail", 5, InvokeMethod, 0},
    };
    EXPECT_EQ(got, want);
}

TEST(DispatchObject, WrongCallsAreDefinedErrors)
{
    Sample s;
    std::string descr;
    EXPECT_EQ(ResultOf([&] { (void)s.GetIdOfName("Nope"); }), Result::UnknownName);
    EXPECT_EQ(ResultOf([&] {
                  DispParams p;
                  s.Invoke(99, InvokeMethod, p);
              }),
              Result::MemberNotFound);
    EXPECT_EQ(ResultOf([&] { (void)CallMethod(s, "Add"); }, &descr), Result::BadParamCount);
    EXPECT_EQ(descr, "'Add' takes 2 to 3 arguments, not 0");
    EXPECT_EQ(ResultOf([&] { (void)CallMethod(s, "Level"); }), Result::MemberNotFound);
    EXPECT_EQ(ResultOf([&] { PutProperty(s, "Name", Variant("x")); }), Result::MemberNotFound);
    EXPECT_EQ(ResultOf([&] {
                  DispParams p{{Variant(1)}, {}};  // a write without the named value
                  s.Invoke(2, InvokePropertyPut, p);
              }),
              Result::ParamNotOptional);
    EXPECT_EQ(ResultOf([&] { (void)CallMethod(s, "Fail"); }, &descr), Result::Exception);
    EXPECT_EQ(descr, "no data");
    EXPECT_EQ(ResultOf([&] { PutProperty(s, "Level", Variant("abc")); }), Result::TypeMismatch);
}
