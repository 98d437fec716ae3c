// One call as the server serves it: its arguments, its reply and what the
// servant may do instead of replying.
#include "Platform/Rpc/Server.h"

#include <algorithm>
#include <string>

#include "Platform/Rpc/Detail/Wire.h"

namespace RCF {

namespace {

// The reply message's header: kind, call id, status.
constexpr std::size_t kReplyHeader = 1 + 4 + 1;

std::size_t ReserveReplyHeader(std::string& buffer)
{
    const std::size_t at = buffer.size();
    buffer.append(kReplyHeader, '\0');
    return at;
}

void WriteReplyHeader(std::string& out, std::uint32_t callId, bool error, std::int32_t errorId,
                      const std::string& errorText)
{
    SF::Archive ar(out);
    std::uint8_t kind = detail::MsgResponse;
    std::uint8_t status = error ? detail::StatusError : detail::StatusOk;
    // clang-format off
    ar & kind & callId & status;
    if (error)
        ar & errorId & errorText;
    // clang-format on
}

}  // namespace

ServerCall::ServerCall(RcfServer& server, ServerSession& session, std::string interfaceName, int methodId,
                       std::uint32_t callId, bool oneWay, bool compressed, const char* args, std::size_t argsSize,
                       std::string& replyBuffer)
    : server_(server),
      session_(session),
      interfaceName_(std::move(interfaceName)),
      methodId_(methodId),
      callId_(callId),
      oneWay_(oneWay),
      compressed_(compressed),
      argsSize_(argsSize),
      in_(args, argsSize),
      outBuffer_(replyBuffer),
      messageAt_(ReserveReplyHeader(replyBuffer)),
      out_(outBuffer_)
{}

void ServerCall::setError(const std::string& text, int errorId)
{
    hasError_ = true;
    errorId_ = errorId;
    errorText_ = text;
}

void ServerCall::completeReply()
{
    if (hasError_) {
        outBuffer_.resize(messageAt_);
        WriteReplyHeader(outBuffer_, callId_, true, errorId_, errorText_);
        return;
    }
    std::string header;
    WriteReplyHeader(header, callId_, false, 0, errorText_);
    if (header.size() != kReplyHeader)
        throw Exception("reply header of an unexpected size", RcfError_Protocol);
    std::copy(header.begin(), header.end(), outBuffer_.begin() + static_cast<std::ptrdiff_t>(messageAt_));
}

std::string ServerCall::encodeReplyFrame() const
{
    std::string message;
    WriteReplyHeader(message, callId_, hasError_, errorId_, errorText_);
    if (!hasError_)
        message.append(outBuffer_, messageAt_ + kReplyHeader);
    return detail::EncodeFrame(message, compressed_);
}

void ServerCall::sendRawInstead(std::string bytes, bool closeAfter)
{
    reply_ = Reply::Raw;
    raw_ = std::move(bytes);
    closeAfterRaw_ = closeAfter;
}

void ServerCall::dropConnection()
{
    reply_ = Reply::Drop;
}

bool ServerCall::sleepFor(std::chrono::milliseconds duration)
{
    return server_.sleepFor(duration);
}

}  // namespace RCF
