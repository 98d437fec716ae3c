#pragma once
// The server list over HTTP on loopback: answers GET /requestsrv (any query)
// with a JSON array of servers, as the maker's web host does. Tests script
// the body and the status; every request's target is recorded. With a
// certificate it speaks HTTPS instead.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace SimServer {

struct ListedServer {
    std::string Name;
    std::string IP = "127.0.0.1";
    int Port = 0;
    bool IsDefault = false;
};

// The JSON the web host sends for these servers (ports as strings).
std::string ServerListJson(const std::vector<ListedServer>& servers);

class ListServer {
public:
    // port 0: a free one.
    explicit ListServer(std::string address = "127.0.0.1", int port = 0);
    ~ListServer();
    ListServer(const ListServer&) = delete;
    ListServer& operator=(const ListServer&) = delete;

    // Before Start: serve HTTPS with this PEM file (certificate and key).
    void UseTls(const std::string& pemFile);
    void Start();
    void Stop();
    int Port() const;
    // "http://127.0.0.1:<port>/requestsrv" ("https://" with TLS)
    std::string Url() const;

    void SetBody(std::string body, int status = 200);
    std::vector<std::string> Targets() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace SimServer
