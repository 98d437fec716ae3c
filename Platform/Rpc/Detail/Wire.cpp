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

namespace {

// Deflates data into out[at, ...) with a stream that is reset first; out
// keeps what it held before at.
void DeflateInto(z_stream& zs, std::string_view data, std::string& out, std::size_t at)
{
    if (deflateReset(&zs) != Z_OK)
        throw Exception("zlib: deflateReset failed", RcfError_Compression);
    out.resize(at + deflateBound(&zs, static_cast<uLong>(data.size())));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + at);
    zs.avail_out = static_cast<uInt>(out.size() - at);
    const int rc = deflate(&zs, Z_FINISH);
    const std::size_t produced = out.size() - at - zs.avail_out;
    if (rc != Z_STREAM_END)
        throw Exception("zlib: deflate failed", RcfError_Compression);
    out.erase(at + produced);
}

// Inflates data into out (replacing its content) with a stream that is reset
// first; exactly expectedSize bytes, anything else throws.
void InflateInto(z_stream& zs, std::string_view data, std::size_t expectedSize, std::string& out)
{
    if (inflateReset(&zs) != Z_OK)
        throw Exception("zlib: inflateReset failed", RcfError_Compression);
    // The output grows as inflate produces bytes, never beyond the stated
    // size (which the caller has checked against its incoming limit): a
    // short stream claiming a large size does not allocate that size.
    out.clear();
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
    if (!exact)
        throw Exception("zlib: corrupt compressed message", RcfError_Compression);
    out.resize(produced);
}

struct Deflater {
    z_stream zs{};
    // The fastest level: a desk's packets are short-lived and mostly small,
    // and the time a busy server spends compressing them weighs more than the
    // few bytes the slower levels save. Any level reads back alike.
    Deflater()
    {
        if (deflateInit(&zs, Z_BEST_SPEED) != Z_OK)
            throw Exception("zlib: deflateInit failed", RcfError_Compression);
    }
    ~Deflater() { deflateEnd(&zs); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

struct Inflater {
    z_stream zs{};
    Inflater()
    {
        if (inflateInit(&zs) != Z_OK)
            throw Exception("zlib: inflateInit failed", RcfError_Compression);
    }
    ~Inflater() { inflateEnd(&zs); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

void putU32At(char* out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The body of a payload (after the flags byte) checked for a compressed one:
// its stated size, within maxLength.
std::uint32_t CompressedSize(std::string_view body, std::size_t maxLength)
{
    if (body.size() < 4)
        throw Exception("truncated compressed frame", RcfError_Compression);
    std::uint32_t raw = getU32(reinterpret_cast<const unsigned char*>(body.data()));
    if (raw > maxLength) {
        throw Exception("incoming message of " + std::to_string(raw) + " bytes (uncompressed) exceeds the limit of " +
                            std::to_string(maxLength),
                        RcfError_MessageTooLarge);
    }
    return raw;
}

// The flags of a payload, checked; sets compressed.
void ReadFlags(std::string_view payload, bool& compressed)
{
    if (payload.empty())
        throw Exception("empty frame", RcfError_Protocol);
    const auto flags = static_cast<std::uint8_t>(payload[0]);
    if (flags & ~kFlagCompressed)
        throw Exception("unknown frame flags", RcfError_Protocol);
    compressed = (flags & kFlagCompressed) != 0;
}

}  // namespace

std::string Compress(std::string_view data)
{
    Deflater d;
    std::string out;
    DeflateInto(d.zs, data, out, 0);
    return out;
}

std::string Decompress(std::string_view data, std::size_t expectedSize)
{
    Inflater i;
    std::string out;
    InflateInto(i.zs, data, expectedSize, out);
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
    ReadFlags(payload, compressed);
    std::string_view body = payload.substr(1);
    if (!compressed)
        return std::string(body);
    const std::uint32_t raw = CompressedSize(body, maxLength);
    return Decompress(body.substr(4), raw);
}

// ---------------------------------------------------------------- FrameCodec

struct FrameCodec::Streams {
    // Made on first use: a connection without compression never pays for them.
    std::unique_ptr<Deflater> deflater;
    std::unique_ptr<Inflater> inflater;
};

FrameCodec::FrameCodec() : streams_(std::make_unique<Streams>()) {}

FrameCodec::~FrameCodec() = default;

std::string& FrameCodec::BeginMessage()
{
    out_.assign(kHeader, '\0');
    return out_;
}

std::string_view FrameCodec::FinishFrame(bool compress)
{
    const std::size_t size = out_.size() - kHeader;
    if (compress && size >= kCompressionThreshold) {
        if (size > 0xFFFFFFFFu)
            throw Exception("message too large to send", RcfError_MessageTooLarge);
        if (!streams_->deflater)
            streams_->deflater = std::make_unique<Deflater>();
        // prefix, flags, uncompressed length, then the zlib stream
        zipped_.assign(kHeader + 4, '\0');
        DeflateInto(streams_->deflater->zs, std::string_view(out_).substr(kHeader), zipped_, kHeader + 4);
        const std::size_t payload = zipped_.size() - 4;
        if (payload > 0xFFFFFFFFu)
            throw Exception("message too large to send", RcfError_MessageTooLarge);
        putU32At(zipped_.data(), static_cast<std::uint32_t>(payload));
        zipped_[4] = static_cast<char>(kFlagCompressed);
        putU32At(zipped_.data() + kHeader, static_cast<std::uint32_t>(size));
        return zipped_;
    }
    const std::size_t payload = size + 1;
    if (payload > 0xFFFFFFFFu)
        throw Exception("message too large to send", RcfError_MessageTooLarge);
    putU32At(out_.data(), static_cast<std::uint32_t>(payload));
    out_[4] = 0;
    return out_;
}

std::string_view FrameCodec::DecodePayload(std::size_t maxLength, bool& compressed)
{
    ReadFlags(payload_, compressed);
    std::string_view body = std::string_view(payload_).substr(1);
    if (!compressed)
        return body;
    const std::uint32_t raw = CompressedSize(body, maxLength);
    if (!streams_->inflater)
        streams_->inflater = std::make_unique<Inflater>();
    InflateInto(streams_->inflater->zs, body.substr(4), raw, plain_);
    return plain_;
}

void FrameCodec::Trim() noexcept
{
    for (std::string* s : {&out_, &zipped_, &payload_, &plain_}) {
        if (s->capacity() > kKeepBytes)
            std::string().swap(*s);
    }
}

}  // namespace RCF::detail
