#pragma once
// Throw-away certificates for TLS tests, benchmarks and demo runs, made with
// OpenSSL at run time
// (EC P-256 keys, SHA-256 signatures), written only under a temporary folder
// that is removed with the object (or under a folder the caller names).
//
//   TestPki::Pki pki;                                   // CA "Colvane Test CA"
//   auto server = pki.MakeServer();                     // CN localhost, SAN localhost + 127.0.0.1
//   auto client = pki.MakeClient("alice", "secret");    // cert + encrypted key + CA cert
//   TestPki::Pki other("Unknown CA");                   // a second, unrelated CA
#include <filesystem>
#include <memory>
#include <string>

namespace TestPki {

// A fresh folder under the system's temporary folder, removed on
// destruction; or a named folder (made when missing), which is kept.
class TempDir {
public:
    TempDir();
    explicit TempDir(std::filesystem::path keep);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
    bool remove_ = true;
};

struct ClientOptions {
    // Encrypts the key with this pass phrase; empty: the key is not encrypted.
    std::string Password;
    // Appends the CA certificate to the file (the client trusts the server's
    // CA from its own PEM file).
    bool IncludeCa = true;
    // Leaves the private key out of the file.
    bool OmitKey = false;
    // Days of validity from now; negative: expired that many days ago.
    int ValidDays = 30;
};

class Pki {
public:
    explicit Pki(std::string caName = "Colvane Test CA");
    // Writes into folder (made when missing) and keeps the files.
    Pki(std::string caName, std::filesystem::path folder);
    ~Pki();
    Pki(const Pki&) = delete;
    Pki& operator=(const Pki&) = delete;

    const std::filesystem::path& Folder() const noexcept { return dir_.Path(); }
    // The CA certificate alone (PEM).
    std::filesystem::path CaFile() const;

    // Files holding a private key are made readable by their owner only.
    //
    // A server PEM file: certificate (purpose TLS server) and key, not
    // encrypted unless password is given. The certificate names commonName,
    // and "localhost" and 127.0.0.1 too unless loopbackNames is false.
    std::filesystem::path MakeServer(const std::string& commonName = "localhost", const std::string& password = {},
                                     bool loopbackNames = true);
    // A client PEM file: certificate (purpose TLS client), key, CA certificate.
    std::filesystem::path MakeClient(const std::string& commonName, const ClientOptions& options = {});
    std::filesystem::path MakeClient(const std::string& commonName, const std::string& password)
    {
        ClientOptions o;
        o.Password = password;
        return MakeClient(commonName, o);
    }
    // Writes text to a file of the folder and returns its path. A file with a
    // private key (secret) is readable by its owner only (0600), others 0644.
    std::filesystem::path WriteFile(const std::string& name, const std::string& text, bool secret = false) const;

private:
    void Init(const std::string& caName);

    struct Impl;
    TempDir dir_;
    std::unique_ptr<Impl> impl_;
    int counter_ = 0;
};

}  // namespace TestPki
