#pragma once
// Certificates for the TLS transport. A PemCertificate names a PEM file that
// holds a certificate, its private key (possibly encrypted with the pass
// phrase) and optionally CA certificates; the file is read when the TLS
// layer starts (at connect), and a file that cannot be loaded fails the
// connect with RCF::RcfError_CertificateLoad (22).
#include <memory>
#include <string>

namespace RCF {

class Certificate {
public:
    virtual ~Certificate() = default;
};

class PemCertificate : public Certificate {
public:
    PemCertificate(std::string pathToCert, std::string password)
        : path_(std::move(pathToCert)), password_(std::move(password))
    {}

    const std::string& getPath() const noexcept { return path_; }
    const std::string& getPassword() const noexcept { return password_; }

private:
    std::string path_;
    std::string password_;
};

using CertificatePtr = std::shared_ptr<Certificate>;

// What keeps a PEM file from serving as the client's identity, told apart
// for the user before a connect is tried.
enum class PemProblem {
    None,
    NoPath,  // no file named
    Missing,  // no such file
    Folder,  // a folder, not a file
    NotACertificate,  // unreadable, or no certificate or no private key in it
    WrongPassPhrase,  // the key is there but the pass phrase does not open it
};
PemProblem CheckPemCertificate(const std::string& path, const std::string& password);

}  // namespace RCF
