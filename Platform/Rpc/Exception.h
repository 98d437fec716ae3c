#pragma once
// Errors of the remote-call kit. Every failure of the kit is an RCF::Exception
// carrying a text and one of the error numbers below; an error raised by the
// server for a two-way call arrives as RCF::RemoteException.
#include <stdexcept>
#include <string>

namespace RCF {

// The kit's error numbers. Only 22 (certificate cannot be loaded) is relied
// upon by the client; the others are for logs and tests.
enum ErrorId : int {
    RcfError_Ok = 0,
    RcfError_Unspecified = 1,
    RcfError_Serialization = 2,  // malformed or truncated stream
    RcfError_UnknownType = 3,  // unknown polymorphic type name on read
    RcfError_UnregisteredType = 4,  // writing a polymorphic type never registered
    RcfError_NotInitialised = 5,  // RCF::init() not called
    RcfError_NotConnected = 6,  // call on a proxy with no connection
    RcfError_ConnectFailed = 7,  // TCP connect refused or unreachable
    RcfError_ConnectTimeout = 8,  // connect (TCP + TLS handshake) took too long
    RcfError_CallTimeout = 9,  // two-way call without reply in time
    RcfError_ConnectionClosed = 10,  // peer closed, or read/write failed
    RcfError_MessageTooLarge = 11,  // frame length above the incoming limit
    RcfError_Tls = 12,  // TLS handshake or certificate verification failed
    RcfError_Compression = 13,  // zlib failure, or a bad compressed frame
    RcfError_Protocol = 14,  // unexpected frame, unknown method number
    RcfError_Server = 15,  // error raised by the server (RemoteException)
    RcfError_ServerStopped = 16,  // server side: server is stopping
    RcfError_Conversion = 17,  // a value that cannot be converted (e.g. NaN to decimal)
    RcfError_CertificateLoad = 22,  // the client certificate cannot be loaded
};

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& what, int errorId = RcfError_Unspecified)
        : std::runtime_error(what), errorId_(errorId)
    {}
    Exception(int errorId, const std::string& what) : Exception(what, errorId) {}

    int GetErrorId() const noexcept { return errorId_; }
    std::string GetErrorString() const { return what(); }

private:
    int errorId_;
};

// An error raised by the server while it ran a two-way call; the text is the
// server's own.
class RemoteException : public Exception {
public:
    explicit RemoteException(const std::string& what, int errorId = RcfError_Server) : Exception(what, errorId) {}
};

}  // namespace RCF
