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

}  // namespace RCF::detail
