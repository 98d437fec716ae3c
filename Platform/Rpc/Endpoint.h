#pragma once
// A TCP endpoint: server address text (a name or a numeric address) and port.
#include <string>

namespace RCF {

class TcpEndpoint {
public:
    TcpEndpoint() = default;
    TcpEndpoint(std::string ip, int port) : ip_(std::move(ip)), port_(port) {}
    explicit TcpEndpoint(int port) : ip_("127.0.0.1"), port_(port) {}

    const std::string& getIp() const noexcept { return ip_; }
    int getPort() const noexcept { return port_; }
    std::string asString() const { return ip_ + ":" + std::to_string(port_); }

private:
    std::string ip_;
    int port_ = 0;
};

}  // namespace RCF
