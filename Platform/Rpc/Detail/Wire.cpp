#include "Platform/Rpc/Detail/Wire.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "Platform/Rpc/Exception.h"

namespace RCF::detail {

namespace {

void putU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t getU32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::string Compress(std::string_view data)
{
    z_stream zs{};
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw Exception("zlib: deflateInit failed", RcfError_Compression);
    std::string out;
    out.resize(deflateBound(&zs, static_cast<uLong>(data.size())));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    std::size_t produced = out.size() - zs.avail_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw Exception("zlib: deflate failed", RcfError_Compression);
    out.resize(produced);
    return out;
}

std::string Decompress(std::string_view data, std::size_t expectedSize)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw Exception("zlib: inflateInit failed", RcfError_Compression);
    // The output grows as inflate produces bytes, never beyond the stated
    // size (which the caller has checked against its incoming limit): a
    // short stream claiming a large size does not allocate that size.
    std::string out;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    std::size_t produced = 0;
    while (rc == Z_OK) {
        if (produced == out.size()) {
            if (out.size() == expectedSize) {
                // Full: the stream must end here; a probe byte shows whether it does.
                char probe;
                zs.next_out = reinterpret_cast<Bytef*>(&probe);
                zs.avail_out = 1;
                rc = inflate(&zs, Z_NO_FLUSH);
                if (zs.avail_out == 0)
                    rc = Z_DATA_ERROR;  // more output than stated
                break;
            }
            std::size_t grow = std::max<std::size_t>(out.size(), 64 * 1024);
            out.resize(std::min(expectedSize, out.size() + grow));
        }
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        zs.avail_out = static_cast<uInt>(out.size() - produced);
        rc = inflate(&zs, Z_NO_FLUSH);
        produced = out.size() - zs.avail_out;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            break;  // input ended early
    }
    const bool exact = rc == Z_STREAM_END && produced == expectedSize && zs.avail_in == 0;
    inflateEnd(&zs);
    if (!exact)
        throw Exception("zlib: corrupt compressed message", RcfError_Compression);
    out.resize(produced);
    return out;
}

std::string EncodeFrame(std::string_view message, bool compress)
{
    std::string body;
    std::uint8_t flags = 0;
    if (compress && message.size() >= kCompressionThreshold) {
        flags |= kFlagCompressed;
        if (message.size() > 0xFFFFFFFFu)
            throw Exception("message too large to send", RcfError_MessageTooLarge);
        putU32(body, static_cast<std::uint32_t>(message.size()));
        body += Compress(message);
    } else {
        body.assign(message);
    }
    const std::size_t payload = body.size() + 1;
    if (payload > 0xFFFFFFFFu)
        throw Exception("message too large to send", RcfError_MessageTooLarge);
    std::string frame;
    frame.reserve(4 + payload);
    putU32(frame, static_cast<std::uint32_t>(payload));
    frame.push_back(static_cast<char>(flags));
    frame += body;
    return frame;
}

std::uint32_t DecodeFrameLength(const unsigned char (&prefix)[4], std::size_t maxLength)
{
    std::uint32_t n = getU32(prefix);
    if (n > maxLength) {
        throw Exception("incoming message of " + std::to_string(n) + " bytes exceeds the limit of " +
                            std::to_string(maxLength),
                        RcfError_MessageTooLarge);
    }
    if (n == 0)
        throw Exception("empty frame", RcfError_Protocol);
    return n;
}

std::string DecodePayload(std::string_view payload, std::size_t maxLength, bool& compressed)
{
    if (payload.empty())
        throw Exception("empty frame", RcfError_Protocol);
    const auto flags = static_cast<std::uint8_t>(payload[0]);
    if (flags & ~kFlagCompressed)
        throw Exception("unknown frame flags", RcfError_Protocol);
    compressed = (flags & kFlagCompressed) != 0;
    std::string_view body = payload.substr(1);
    if (!compressed)
        return std::string(body);
    if (body.size() < 4)
        throw Exception("truncated compressed frame", RcfError_Compression);
    std::uint32_t raw = getU32(reinterpret_cast<const unsigned char*>(body.data()));
    if (raw > maxLength) {
        throw Exception("incoming message of " + std::to_string(raw) + " bytes (uncompressed) exceeds the limit of " +
                            std::to_string(maxLength),
                        RcfError_MessageTooLarge);
    }
    return Decompress(body.substr(4), raw);
}

}  // namespace RCF::detail
