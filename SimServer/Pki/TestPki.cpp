#include "SimServer/Pki/TestPki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <stdexcept>

namespace TestPki {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("TestPki: ") + what + " failed");
}

PkeyPtr NewKey()
{
    PkeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "EVP_EC_gen");
    return key;
}

void AddExt(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "X509V3_EXT_conf_nid");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509Ptr MakeCert(EVP_PKEY* key, const std::string& cn, X509* issuer, EVP_PKEY* issuerKey, int validDays)
{
    X509Ptr cert(X509_new());
    check(cert != nullptr, "X509_new");
    X509_set_version(cert.get(), 2);
    static std::mt19937_64 rng{std::random_device{}()};
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), rng() >> 2);
    if (validDays >= 0) {
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * validDays);
    } else {
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), 60L * 60 * 24 * (validDays - 30));
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * validDays);
    }
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Colvane Tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    return cert;
}

void Sign(X509* cert, EVP_PKEY* key)
{
    check(X509_sign(cert, key, EVP_sha256()) > 0, "X509_sign");
}

std::string ToPem(X509* cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM_write_bio_X509");
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
}

std::string ToPem(EVP_PKEY* key, const std::string& password)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    const EVP_CIPHER* cipher = password.empty() ? nullptr : EVP_aes_256_cbc();
    check(PEM_write_bio_PKCS8PrivateKey(bio.get(), key, cipher, password.empty() ? nullptr : password.data(),
                                        static_cast<int>(password.size()), nullptr, nullptr) == 1,
          "PEM_write_bio_PKCS8PrivateKey");
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
}

}  // namespace

TempDir::TempDir()
{
    static std::mt19937_64 rng{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto p = std::filesystem::temp_directory_path() /
            ("colvane-rpc-" + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000000));
        if (std::filesystem::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("TestPki: cannot make a temporary folder");
}

TempDir::TempDir(std::filesystem::path keep) : path_(std::move(keep)), remove_(false)
{
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir()
{
    if (!remove_)
        return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

struct Pki::Impl {
    PkeyPtr caKey;
    X509Ptr caCert;
    std::string caPem;
};

Pki::Pki(std::string caName, std::filesystem::path folder) : dir_(std::move(folder)), impl_(std::make_unique<Impl>())
{
    Init(caName);
}

Pki::Pki(std::string caName) : impl_(std::make_unique<Impl>())
{
    Init(caName);
}

void Pki::Init(const std::string& caName)
{
    impl_->caKey = NewKey();
    impl_->caCert = MakeCert(impl_->caKey.get(), caName, nullptr, nullptr, 365);
    X509* ca = impl_->caCert.get();
    AddExt(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
    AddExt(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExt(ca, ca, NID_subject_key_identifier, "hash");
    Sign(ca, impl_->caKey.get());
    impl_->caPem = ToPem(ca);
    WriteFile("ca.pem", impl_->caPem);
}

Pki::~Pki() = default;

std::filesystem::path Pki::CaFile() const
{
    return dir_.Path() / "ca.pem";
}

std::filesystem::path Pki::MakeServer(const std::string& commonName, const std::string& password, bool loopbackNames)
{
    PkeyPtr key = NewKey();
    X509Ptr cert = MakeCert(key.get(), commonName, impl_->caCert.get(), impl_->caKey.get(), 30);
    X509* c = cert.get();
    AddExt(c, impl_->caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExt(c, impl_->caCert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExt(c, impl_->caCert.get(), NID_ext_key_usage, "serverAuth");
    const std::string names = "DNS:" + commonName + (loopbackNames ? ",DNS:localhost,IP:127.0.0.1" : "");
    AddExt(c, impl_->caCert.get(), NID_subject_alt_name, names.c_str());
    Sign(c, impl_->caKey.get());
    return WriteFile("server-" + std::to_string(++counter_) + ".pem", ToPem(c) + ToPem(key.get(), password), true);
}

std::filesystem::path Pki::MakeClient(const std::string& commonName, const ClientOptions& options)
{
    PkeyPtr key = NewKey();
    X509Ptr cert = MakeCert(key.get(), commonName, impl_->caCert.get(), impl_->caKey.get(), options.ValidDays);
    X509* c = cert.get();
    AddExt(c, impl_->caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExt(c, impl_->caCert.get(), NID_key_usage, "critical,digitalSignature");
    AddExt(c, impl_->caCert.get(), NID_ext_key_usage, "clientAuth");
    Sign(c, impl_->caKey.get());
    std::string text = ToPem(c);
    if (!options.OmitKey)
        text += ToPem(key.get(), options.Password);
    if (options.IncludeCa)
        text += impl_->caPem;
    return WriteFile("client-" + std::to_string(++counter_) + ".pem", text, !options.OmitKey);
}

std::filesystem::path Pki::WriteFile(const std::string& name, const std::string& text, bool secret) const
{
    auto path = dir_.Path() / name;
    const mode_t mode = secret ? 0600 : 0644;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    bool ok = fd >= 0 && ::fchmod(fd, mode) == 0;  // an existing file keeps its mode otherwise
    for (std::size_t done = 0; ok && done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    if (!ok)
        throw std::runtime_error("TestPki: cannot write " + path.string());
    return path;
}

}  // namespace TestPki
