// The kit's framing and compression.
#include <gtest/gtest.h>

#include <random>

#include "Platform/Rpc/Detail/Wire.h"
#include "Platform/Rpc/Exception.h"

namespace {

using namespace RCF::detail;

std::string Payload(const std::string& frame)
{
    return frame.substr(4);
}

int ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const RCF::Exception& e) {
        return e.GetErrorId();
    }
    return -1;
}

TEST(WireTest, PlainFrameLayout)
{
    std::string frame = EncodeFrame("abc", false);
    EXPECT_EQ(frame,
              std::string("\x04\x00\x00\x00\x00"
                          "abc",
                          8));
    bool compressed = true;
    EXPECT_EQ(DecodePayload(Payload(frame), 1000, compressed), "abc");
    EXPECT_FALSE(compressed);
}

TEST(WireTest, CompressedFramesRoundTrip)
{
    std::string big(200000, 'x');
    for (std::size_t i = 0; i < big.size(); i += 7)
        big[i] = static_cast<char>(i);
    std::string frame = EncodeFrame(big, true);
    EXPECT_LT(frame.size(), big.size());
    EXPECT_EQ(static_cast<unsigned char>(frame[4]), kFlagCompressed);
    bool compressed = false;
    EXPECT_EQ(DecodePayload(Payload(frame), 104857600, compressed), big);
    EXPECT_TRUE(compressed);
    EXPECT_EQ(DecodePayload(Payload(EncodeFrame("", true)), 10, compressed), "");
    EXPECT_FALSE(compressed);  // below the threshold
    const std::string edge(kCompressionThreshold, 'e');
    EXPECT_EQ(DecodePayload(Payload(EncodeFrame(edge, true)), 1000, compressed), edge);
    EXPECT_TRUE(compressed);
}

TEST(WireTest, CompressedEmptyMessageRoundTrips)
{
    bool compressed = false;
    std::string payload = std::string(1, static_cast<char>(kFlagCompressed)) + std::string(4, '\0') + Compress("");
    EXPECT_EQ(DecodePayload(payload, 10, compressed), "");
    EXPECT_TRUE(compressed);
}

TEST(WireTest, FrameLengthAboveTheLimitIsRefused)
{
    const unsigned char prefix[4] = {0xF0, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ErrorOf([&] { DecodeFrameLength(prefix, 104857600); }), RCF::RcfError_MessageTooLarge);
    const unsigned char ok[4] = {0x00, 0x00, 0x40, 0x06};  // exactly 100 MiB
    EXPECT_EQ(DecodeFrameLength(ok, 104857600), 104857600u);
    const unsigned char over[4] = {0x01, 0x00, 0x40, 0x06};
    EXPECT_EQ(ErrorOf([&] { DecodeFrameLength(over, 104857600); }), RCF::RcfError_MessageTooLarge);
    const unsigned char zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(ErrorOf([&] { DecodeFrameLength(zero, 100); }), RCF::RcfError_Protocol);
}

TEST(WireTest, UncompressedLengthAboveTheLimitIsRefused)
{
    std::string payload = Payload(EncodeFrame(std::string(1000, 'a'), true));
    bool compressed = false;
    EXPECT_EQ(ErrorOf([&] { DecodePayload(payload, 999, compressed); }), RCF::RcfError_MessageTooLarge);
    // 0xFFFFFFFF bytes claimed by a few bytes of stream: refused up front.
    std::string bomb = payload;
    bomb.replace(1, 4, std::string(4, '\xFF'));
    EXPECT_EQ(ErrorOf([&] { DecodePayload(bomb, 104857600, compressed); }), RCF::RcfError_MessageTooLarge);
}

TEST(WireTest, CompressedStreamsThatLieAboutTheirSizeAreRefused)
{
    std::string payload = Payload(EncodeFrame(std::string(1000, 'a'), true));
    bool compressed = false;
    // Claims more than it holds.
    std::string more = payload;
    more[1] = static_cast<char>(0xE9);
    more[2] = static_cast<char>(0x03);
    more[3] = 0x01;
    EXPECT_EQ(ErrorOf([&] { DecodePayload(more, 104857600, compressed); }), RCF::RcfError_Compression);
    // Claims less than it holds.
    std::string less = payload;
    less[1] = static_cast<char>(0xE7);
    EXPECT_EQ(ErrorOf([&] { DecodePayload(less, 104857600, compressed); }), RCF::RcfError_Compression);
    // Trailing garbage after the stream.
    EXPECT_EQ(ErrorOf([&] { DecodePayload(payload + "zz", 104857600, compressed); }), RCF::RcfError_Compression);
}

TEST(WireTest, TruncatedAndCorruptCompressedPayloadsAreRefused)
{
    std::string payload = Payload(EncodeFrame(std::string(5000, 'q') + "tail", true));
    bool compressed = false;
    for (std::size_t n = 0; n < payload.size(); ++n) {
        if (n == 0) {
            EXPECT_THROW(DecodePayload(payload.substr(0, n), 1 << 20, compressed), RCF::Exception);
            continue;
        }
        EXPECT_THROW(DecodePayload(payload.substr(0, n), 1 << 20, compressed), RCF::Exception) << n;
    }
    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i) {
        std::string bad = payload;
        bad[5 + rng() % (bad.size() - 5)] ^= static_cast<char>(1 + rng() % 255);
        try {
            std::string out = DecodePayload(bad, 1 << 20, compressed);
            EXPECT_EQ(out.size(), 5004u);  // a flip zlib cannot see still keeps the size
        } catch (const RCF::Exception&) {}
    }
}

TEST(WireTest, UnknownFlagsAreRefused)
{
    bool compressed = false;
    EXPECT_EQ(ErrorOf([&] {
                  DecodePayload(std::string("\x02"
                                            "abc",
                                            4),
                                100, compressed);
              }),
              RCF::RcfError_Protocol);
}

}  // namespace
