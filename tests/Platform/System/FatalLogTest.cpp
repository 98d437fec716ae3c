#include "Platform/System/FatalLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using Platform::System::FatalLine;

TEST(FatalLine, NumbersAndTextWithoutTheFormatter)
{
    struct Case {
        std::uint64_t value;
        int minDigits;
        const char* hex;
        const char* decimal;
    };
    const Case cases[] = {
        {0, 8, "00000000", "0"},
        {0xC0000005u, 8, "C0000005", "3221225477"},
        {0xDEADBEEF1ull, 8, "DEADBEEF1", "59774856945"},
        {0xFFFFFFFFFFFFFFFFull, 1, "FFFFFFFFFFFFFFFF", "18446744073709551615"},
    };
    for (const auto& c : cases) {
        FatalLine line;
        line.Text("x=").Hex(c.value, c.minDigits).Text(" n=").Decimal(c.value);
        EXPECT_EQ(line.View(), std::string("x=") + c.hex + " n=" + c.decimal);
    }
}

TEST(FatalLine, ALongLineIsCutAtItsCapacity)
{
    FatalLine line;
    line.Text(std::string(FatalLine::Capacity - 2, 'a')).Hex(0xABCD, 4).Decimal(99);
    EXPECT_EQ(line.View(), std::string(FatalLine::Capacity - 2, 'a') + "AB");
}
