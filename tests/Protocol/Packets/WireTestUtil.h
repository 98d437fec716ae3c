#pragma once
// Helpers of the wire tests: hand-written byte vectors and the archive calls.
#include <cctype>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "Protocol/Packets/IPacket.h"
#include "Platform/Rpc/Archive.h"

namespace PacketsTest {

// "01 0a ff" -> the bytes; spaces and line breaks are ignored, and a quoted
// run "'AB'" stands for its characters.
inline std::string Hex(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == '|') {
            ++i;
        } else if (c == '\'') {
            const std::size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos)
                throw std::invalid_argument("unterminated quote");
            out.append(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            if (i + 1 >= text.size())
                throw std::invalid_argument("odd hex digit count");
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

// Bytes as "01 0a ff", for failure messages.
inline std::string ToHex(std::string_view bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty())
            out.push_back(' ');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// One packet as it travels behind IPacket.
inline std::string EncodePacket(const Remote::PacketPtr& packet)
{
    return SF::ToBytes(packet);
}

inline Remote::PacketPtr DecodePacket(std::string_view bytes)
{
    Remote::PacketPtr packet;
    SF::FromBytes(bytes, packet);
    return packet;
}

// Captures the lines written through the default logger while it lives.
class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)), previous_(spdlog::default_logger())
    {
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        logger->set_pattern("%v");
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines = sink_->last_formatted();
        for (auto& l : lines) {
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
                l.pop_back();
        }
        return lines;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace PacketsTest
