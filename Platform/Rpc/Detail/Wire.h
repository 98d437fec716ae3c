#pragma once
// The kit's wire format, shared by the client and the server side.
//
// Frame:   uint32 length N (little-endian), then N bytes of payload.
// Payload: uint8 flags, then the body. Flag bit 0: the body is compressed,
//          as uint32 uncompressed length followed by a zlib stream.
// Message (the uncompressed body, in SF::Archive encoding):
//   welcome  (server to client, once after accepting a connection):
//            uint8 kind = 3, uint8 protocol version
//   request  uint8 kind = 1, uint8 protocol version, uint32 call id,
//            uint8 request flags (bit 0 one-way, bit 1 the client compresses
//            and wants compressed replies), string interface name,
//            int32 method id, then the arguments in declaration order
//   response uint8 kind = 2, uint32 call id, uint8 status; status 0: the
//            result; status 1: int32 error id, string error text
//
// A length above the receiver's incoming limit fails before anything of that
// size is allocated; so does an uncompressed length above the limit, and a
// zlib stream that inflates to more or less than its stated length.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace RCF::detail {

inline constexpr std::uint8_t kProtocolVersion = 1;
inline constexpr std::uint8_t kFlagCompressed = 0x01;
inline constexpr std::uint8_t kRequestOneWay = 0x01;
inline constexpr std::uint8_t kRequestCompression = 0x02;
// Messages below this size travel uncompressed also when compression is on:
// deflating a few bytes costs more than it saves.
inline constexpr std::size_t kCompressionThreshold = 128;

enum MessageKind : std::uint8_t { MsgRequest = 1, MsgResponse = 2, MsgWelcome = 3 };
enum ResponseStatus : std::uint8_t { StatusOk = 0, StatusError = 1 };

// The whole frame (length prefix included) for a message; with compress,
// a message of kCompressionThreshold bytes or more is compressed.
std::string EncodeFrame(std::string_view message, bool compress);

// The frame length from the 4-byte prefix; throws RcfError_MessageTooLarge
// above maxLength and RcfError_Protocol for an empty frame.
std::uint32_t DecodeFrameLength(const unsigned char (&prefix)[4], std::size_t maxLength);

// The message of a payload (the bytes after the length prefix); sets
// compressed to whether the payload was compressed.
std::string DecodePayload(std::string_view payload, std::size_t maxLength, bool& compressed);

std::string Compress(std::string_view data);
// Inflates into exactly expectedSize bytes; anything else throws
// RcfError_Compression.
std::string Decompress(std::string_view data, std::size_t expectedSize);

// The frames of one connection, made and read with buffers and zlib streams
// that last as long as the connection: once the largest frame of a session
// has been seen, a call allocates nothing here (a zlib stream alone is a
// quarter of a megabyte, and large short-lived buffers make the C library
// hand pages back to the system and fault them in again, call after call).
// One thread at a time.
class FrameCodec {
public:
    // The frame's length prefix and flags byte, written before a message.
    static constexpr std::size_t kHeader = 5;
    // A buffer grown beyond this by one large frame is let go after it.
    static constexpr std::size_t kKeepBytes = std::size_t{16} << 20;

    FrameCodec();
    ~FrameCodec();
    FrameCodec(const FrameCodec&) = delete;
    FrameCodec& operator=(const FrameCodec&) = delete;

    // The buffer a message is written into, emptied but for kHeader bytes of
    // room for the frame's start: append the message after them.
    std::string& BeginMessage();
    // The frame of the message written since BeginMessage (compressed when
    // compress is set and the message reaches kCompressionThreshold); valid
    // until the next BeginMessage.
    std::string_view FinishFrame(bool compress);

    // The buffer a frame's payload is read into (grow it as bytes arrive).
    std::string& Payload() noexcept { return payload_; }
    // The message of the payload read into Payload(); valid until the next
    // read. Sets compressed to whether the payload was compressed.
    std::string_view DecodePayload(std::size_t maxLength, bool& compressed);

    // Lets go of buffers that one large frame grew beyond kKeepBytes.
    void Trim() noexcept;

private:
    struct Streams;
    std::unique_ptr<Streams> streams_;
    std::string out_;
    std::string zipped_;
    std::string payload_;
    std::string plain_;
};

}  // namespace RCF::detail
