#pragma once
// What a business object keeps of the server port it was given: a link that
// does not keep the port alive. A port that has gone (a test's own, ended
// with its test) is as a port without a session behind it: calls through the
// link throw "Not connected to the server", the user holds no right and has
// no name. The functions taking a link are in ServerPort.h.
#include <memory>

namespace Remote {

struct ServerPort;

class ServerLink {
public:
    ServerLink() = default;
    explicit ServerLink(const std::shared_ptr<const ServerPort>& port) : port_(port) {}

    // The port, or null when none was given or it has gone.
    std::shared_ptr<const ServerPort> Lock() const { return port_.lock(); }

private:
    std::weak_ptr<const ServerPort> port_;
};

}  // namespace Remote
