#include "Platform/Rpc/Detail/Tls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "Platform/Rpc/Certificate.h"
#include "Platform/Rpc/Exception.h"

#include <filesystem>

namespace RCF::detail {

namespace {

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

[[noreturn]] void certError(const std::string& path, const std::string& reason)
{
    throw Exception("Cannot load certificate file '" + path + "': " + reason, RcfError_CertificateLoad);
}

int passwordCallback(char* buf, int size, int /*rwflag*/, void* userdata)
{
    const auto* pw = static_cast<const std::string*>(userdata);
    if (!pw || size <= 0)
        return 0;
    int n = static_cast<int>(std::min<std::size_t>(pw->size(), static_cast<std::size_t>(size)));
    std::memcpy(buf, pw->data(), static_cast<std::size_t>(n));
    return n;
}

// A pass phrase callback that supplies nothing (for files without a key).
int noPassword(char*, int, int, void*)
{
    return 0;
}

std::string readFile(const std::string& path)
{
    if (path.empty())
        certError(path, "no file name given");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        certError(path, "the file cannot be opened");
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<X509Ptr> readCertificates(const std::string& path, const std::string& text)
{
    std::vector<X509Ptr> certs;
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    while (X509* x = PEM_read_bio_X509(bio.get(), nullptr, noPassword, nullptr))
        certs.emplace_back(x);
    // The loop ends with "no start line" once the certificates are read; any
    // other error is a damaged certificate, which must not pass for a file
    // without it (a missing CA would widen the trust to the system store).
    const unsigned long last = ERR_peek_last_error();
    if (last != 0 && !(ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE)) {
        std::string why = OpenSslErrors();
        certError(path, "a damaged certificate in the file (" + why + ")");
    }
    ERR_clear_error();
    return certs;
}

}  // namespace

namespace {

struct CertStackFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
using CertStack = std::unique_ptr<STACK_OF(X509), CertStackFree>;

std::mutex gSystemMutex;
std::map<std::string, std::shared_ptr<CertStack>> gSystemCerts;  // by file

std::shared_ptr<CertStack> SystemCerts()
{
    const char* env = std::getenv(X509_get_default_cert_file_env());
    const std::string file = env ? env : X509_get_default_cert_file();
    std::lock_guard lock(gSystemMutex);
    auto& cached = gSystemCerts[file];
    if (!cached) {
        auto certs = std::make_shared<CertStack>(sk_X509_new_null());
        BioPtr bio(BIO_new_file(file.c_str(), "r"));
        if (bio) {
            while (X509* x = PEM_read_bio_X509(bio.get(), nullptr, noPassword, nullptr))
                sk_X509_push(certs->get(), x);
        }
        ERR_clear_error();
        cached = std::move(certs);
    }
    return cached;
}

}  // namespace

void AddSystemTrust(SSL_CTX* ctx)
{
    std::shared_ptr<CertStack> certs = SystemCerts();
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    for (int i = 0; i < sk_X509_num(certs->get()); ++i)
        X509_STORE_add_cert(store, sk_X509_value(certs->get(), i));
    const char* env = std::getenv(X509_get_default_cert_dir_env());
    X509_STORE_load_path(store, env ? env : X509_get_default_cert_dir());
    ERR_clear_error();
}

std::string OpenSslErrors()
{
    std::string text;
    while (unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.empty())
            text += "; ";
        text += buf;
    }
    return text;
}

void ConfigureContext(SSL_CTX* ctx)
{
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
}

int LoadPemIdentity(SSL_CTX* ctx, const std::string& path, const std::string& password, bool trustCas)
{
    ERR_clear_error();
    const std::string text = readFile(path);
    std::vector<X509Ptr> certs = readCertificates(path, text);
    if (certs.empty())
        certError(path, "no certificate in the file");

    PkeyPtr key;
    {
        BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
        std::string pw = password;
        key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, passwordCallback, &pw));
        OPENSSL_cleanse(pw.data(), pw.size());
    }
    if (!key) {
        std::string why = OpenSslErrors();
        certError(path, "no private key that the pass phrase opens" + (why.empty() ? std::string() : " (" + why + ")"));
    }

    X509* own = nullptr;
    for (auto& c : certs) {
        if (X509_check_private_key(c.get(), key.get()) == 1) {
            own = c.get();
            break;
        }
    }
    ERR_clear_error();
    if (!own)
        certError(path, "no certificate matches the private key");

    if (SSL_CTX_use_certificate(ctx, own) != 1 || SSL_CTX_use_PrivateKey(ctx, key.get()) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1) {
        certError(path, OpenSslErrors());
    }
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    int cas = 0;
    for (auto& c : certs) {
        if (c.get() == own)
            continue;
        if (SSL_CTX_add1_chain_cert(ctx, c.get()) != 1)
            certError(path, OpenSslErrors());
        if (X509_check_ca(c.get()) > 0) {
            ++cas;
            if (trustCas)
                X509_STORE_add_cert(store, c.get());  // a duplicate is harmless
        }
    }
    ERR_clear_error();
    return cas;
}

void LoadCaFile(SSL_CTX* ctx, const std::string& path)
{
    ERR_clear_error();
    const std::string text = readFile(path);
    std::vector<X509Ptr> certs = readCertificates(path, text);
    if (certs.empty())
        certError(path, "no certificate in the file");
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    for (auto& c : certs)
        X509_STORE_add_cert(store, c.get());
    ERR_clear_error();
}

std::string HandshakeFailureText(SSL* ssl, const std::string& fallback)
{
    std::string text = fallback;
    if (ssl) {
        long v = SSL_get_verify_result(ssl);
        if (v != X509_V_OK)
            text += " (certificate verification: " + std::string(X509_verify_cert_error_string(v)) + ")";
    }
    std::string errs = OpenSslErrors();
    if (!errs.empty())
        text += " [" + errs + "]";
    return text;
}

void VerifyPeerName(SSL* ssl, const std::string& host)
{
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    // An address is matched against the certificate's IP entries, a name
    // against its DNS entries (wildcards only as a whole left-most label).
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1)
        return;
    ERR_clear_error();
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) != 1)
        throw Exception("Cannot check the server's name '" + host + "': " + OpenSslErrors(), RcfError_Tls);
}

std::string PeerCommonName(SSL* ssl)
{
    if (!ssl)
        return {};
    X509Ptr peer(SSL_get1_peer_certificate(ssl));
    if (!peer)
        return {};
    X509_NAME* name = X509_get_subject_name(peer.get());
    int idx = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (idx < 0)
        return {};
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, idx));
    unsigned char* utf8 = nullptr;
    int len = ASN1_STRING_to_UTF8(&utf8, data);
    if (len < 0)
        return {};
    std::string cn(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(len));
    OPENSSL_free(utf8);
    return cn;
}

}  // namespace RCF::detail

namespace RCF {

PemProblem CheckPemCertificate(const std::string& path, const std::string& password)
{
    if (path.empty())
        return PemProblem::NoPath;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found)
        return PemProblem::Missing;
    if (status.type() == std::filesystem::file_type::directory)
        return PemProblem::Folder;
    if (ec || status.type() != std::filesystem::file_type::regular)
        return PemProblem::NotACertificate;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return PemProblem::NotACertificate;
    std::string text;
    constexpr std::size_t kMaxPem = 1 << 20;  // a certificate with its chain is a few KB
    text.resize(kMaxPem + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxPem)
        return PemProblem::NotACertificate;
    ERR_clear_error();
    bool hasCertificate = false;
    {
        detail::BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
        if (X509* x = PEM_read_bio_X509(bio.get(), nullptr, detail::noPassword, nullptr)) {
            hasCertificate = true;
            X509_free(x);
        }
    }
    ERR_clear_error();
    if (!hasCertificate || text.find("PRIVATE KEY-----") == std::string::npos)
        return PemProblem::NotACertificate;
    detail::BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    std::string pw = password;
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, detail::passwordCallback, &pw);
    OPENSSL_cleanse(pw.data(), pw.size());
    ERR_clear_error();
    if (!key)
        return PemProblem::WrongPassPhrase;
    EVP_PKEY_free(key);
    return PemProblem::None;
}

}  // namespace RCF
