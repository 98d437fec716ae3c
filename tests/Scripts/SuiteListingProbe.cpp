// A test program whose tests are the ones PROBE_TESTS names ("Suite.Test ..."),
// each passing: how a test program is listed and run as ctest entries is tried
// on it with the test sets that break a listing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>

namespace {

class Probe : public ::testing::Test {
    void TestBody() override {}
};

const bool registered = [] {
    static std::deque<std::string> names;
    const char* tests = std::getenv("PROBE_TESTS");
    std::istringstream in(tests ? tests : "");
    for (std::string name; in >> name;) {
        const auto dot = name.find('.');
        names.push_back(name.substr(0, dot));
        const std::string& suite = names.back();
        names.push_back(name.substr(dot + 1));
        const std::string& test = names.back();
        ::testing::RegisterTest(suite.c_str(), test.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                []() -> ::testing::Test* { return new Probe; });
    }
    return true;
}();

}  // namespace
