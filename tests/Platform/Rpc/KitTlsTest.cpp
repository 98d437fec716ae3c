// The remote-call kit's TLS: which certificates are loaded, trusted and refused,
// the server's name, and sessions resumed.
#include "tests/Platform/Rpc/KitFixture.h"

namespace KitTesting {

TEST_F(KitTest, CertificateThatCannotBeLoadedIsError22)
{
    server_->start();
    auto& c = Certs();
    TestPki::ClientOptions noKey;
    noKey.OmitKey = true;
    const std::string withoutKey = c.pki.MakeClient("alice", noKey).string();
    const std::string garbage = c.pki.WriteFile("garbage.pem", "not a certificate").string();
    struct Case {
        std::string file, password;
    } cases[] = {
        {"", ""},  // empty path, as the client sends when none is set
        {(c.pki.Folder() / "missing.pem").string(), "secret"},  // no such file
        {c.clientPem, "wrong"},  // wrong pass phrase
        {c.clientPem, ""},  // no pass phrase
        {withoutKey, "secret"},  // no key in the file
        {garbage, "secret"},  // no certificate in the file
    };
    for (const auto& k : cases) {
        auto stub = Client(k.file, k.password);
        EXPECT_EQ(ConnectError(*stub), RCF::RcfError_CertificateLoad) << k.file << " / " << k.password;
        EXPECT_FALSE(stub->isConnected());
    }
    auto none = Client(c.clientPem);
    none->setCertificate(nullptr);
    EXPECT_EQ(ConnectError(*none), RCF::RcfError_CertificateLoad);
}

TEST_F(KitTest, ClientCertificateFromAnotherCaIsRefused)
{
    server_->start();
    // The client trusts the server's CA but holds a certificate of another CA.
    TestPki::ClientOptions o;
    o.Password = "pw";
    o.IncludeCa = false;
    std::string foreign = Certs().otherCa.MakeClient("alice", o).string();
    std::string pem = Certs()
                          .otherCa
                          .WriteFile("foreign-with-ca.pem",
                                     [&] {
                                         std::ifstream a(foreign), b(Certs().pki.CaFile());
                                         std::stringstream ss;
                                         ss << a.rdbuf() << b.rdbuf();
                                         return ss.str();
                                     }())
                          .string();
    auto stub = Client(pem, "pw");
    int error = ConnectError(*stub);
    EXPECT_TRUE(error == RCF::RcfError_Tls || error == RCF::RcfError_ConnectionClosed) << error;
    EXPECT_FALSE(stub->isConnected());
}

TEST_F(KitTest, ExpiredClientCertificateIsRefused)
{
    server_->start();
    TestPki::ClientOptions o;
    o.Password = "pw";
    o.ValidDays = -1;
    auto stub = Client(Certs().pki.MakeClient("alice", o).string(), "pw");
    int error = ConnectError(*stub);
    EXPECT_TRUE(error == RCF::RcfError_Tls || error == RCF::RcfError_ConnectionClosed) << error;
}

TEST_F(KitTest, ServerCertificateFromAnUnknownCaIsRefused)
{
    // The server presents a certificate of a CA the client does not trust.
    server_->stop();
    server_ = std::make_unique<RCF::RcfServer>(RCF::TcpEndpoint("127.0.0.1", 0));
    server_->setCertificate(std::make_shared<RCF::PemCertificate>(Certs().otherCa.MakeServer().string(), ""));
    server_->setCaCertificateFile(Certs().pki.CaFile().string());
    server_->bind("Echo", [this](RCF::ServerCall& call) { Serve(call); });
    server_->start();
    auto stub = Client(Certs().clientPem);
    EXPECT_EQ(ConnectError(*stub), RCF::RcfError_Tls);
    EXPECT_FALSE(stub->isConnected());
}

TEST_F(KitTest, AClientCertificateCannotActAsServerCertificate)
{
    // A certificate of the right CA but issued for client use only.
    server_->stop();
    TestPki::ClientOptions o;
    std::string clientAsServer = Certs().pki.MakeClient("localhost", o).string();
    server_ = std::make_unique<RCF::RcfServer>(RCF::TcpEndpoint("127.0.0.1", 0));
    server_->setCertificate(std::make_shared<RCF::PemCertificate>(clientAsServer, ""));
    server_->setCaCertificateFile(Certs().pki.CaFile().string());
    server_->bind("Echo", [this](RCF::ServerCall& call) { Serve(call); });
    server_->start();
    auto stub = Client(Certs().clientPem);
    EXPECT_EQ(ConnectError(*stub), RCF::RcfError_Tls);
}

TEST_F(KitTest, ServerNameIsVerifiedByDefault)
{
    auto& c = Certs();
    const std::string loopback = c.pki.MakeServer();  // names localhost and 127.0.0.1
    const std::string elsewhere = c.pki.MakeServer("elsewhere.example", "", false);
    struct Case {
        std::string serverPem, host;
        int error;
    } cases[] = {
        {loopback, "127.0.0.1", 0},
        {loopback, "localhost", 0},
        {elsewhere, "127.0.0.1", RCF::RcfError_Tls},
        {elsewhere, "localhost", RCF::RcfError_Tls},
    };
    for (const auto& k : cases) {
        RestartWith(k.serverPem);
        auto stub = Client(c.clientPem, "secret", k.host);
        EXPECT_EQ(ConnectError(*stub), k.error) << k.serverPem << " at " << k.host;
        EXPECT_EQ(stub->isConnected(), k.error == 0);
    }
    // Turned off explicitly, the chain alone counts.
    auto lenient = Client(c.clientPem);
    lenient->setVerifyServerHostName(false);
    EXPECT_EQ(ConnectError(*lenient), 0);
}

TEST_F(KitTest, TheCasOfTheCertificateFileAreTheOnlyOnesTrusted)
{
    // A "public root" in the system store signed the server's certificate.
    TestPki::TempDir emptyDir;
    ASSERT_EQ(::setenv("SSL_CERT_FILE", Certs().otherCa.CaFile().c_str(), 1), 0);
    ASSERT_EQ(::setenv("SSL_CERT_DIR", emptyDir.Path().c_str(), 1), 0);
    RestartWith(Certs().otherCa.MakeServer());
    // The client's file carries its own CA: the system store is not used.
    auto withCa = Client(Certs().clientPem);
    EXPECT_EQ(ConnectError(*withCa), RCF::RcfError_Tls);
    // A file without CA certificates trusts the system store.
    TestPki::ClientOptions o;
    o.Password = "secret";
    o.IncludeCa = false;
    auto withoutCa = Client(Certs().pki.MakeClient("alice", o).string());
    EXPECT_EQ(ConnectError(*withoutCa), 0);
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
}

TEST_F(KitTest, ADamagedCaInTheCertificateFileDoesNotWidenTheTrust)
{
    // The file's CA block is cut short: the file is refused rather than read
    // as one without a CA, which would trust the system store instead.
    TestPki::TempDir emptyDir;
    ASSERT_EQ(::setenv("SSL_CERT_FILE", Certs().otherCa.CaFile().c_str(), 1), 0);
    ASSERT_EQ(::setenv("SSL_CERT_DIR", emptyDir.Path().c_str(), 1), 0);
    RestartWith(Certs().otherCa.MakeServer());
    TestPki::ClientOptions o;
    o.Password = "secret";
    o.IncludeCa = false;
    const auto own = Certs().pki.MakeClient("alice", o);
    std::stringstream ca;
    ca << std::ifstream(Certs().pki.CaFile()).rdbuf();
    {
        std::ofstream out(own, std::ios::app);
        out << ca.str().substr(0, ca.str().size() / 2);
    }
    auto stub = Client(own.string());
    EXPECT_EQ(ConnectError(*stub), RCF::RcfError_CertificateLoad);
    EXPECT_FALSE(stub->isConnected());
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
}

TEST_F(KitTest, ClientCertificatesChainOnlyToTheCaFile)
{
    // The server's own file also holds the certificate of another CA (say a
    // public intermediate); a client certificate of that CA is still refused.
    std::string serverPem;
    {
        std::ifstream a(Certs().pki.MakeServer()), b(Certs().otherCa.CaFile());
        std::stringstream ss;
        ss << a.rdbuf() << b.rdbuf();
        serverPem = Certs().pki.WriteFile("server-with-foreign-ca.pem", ss.str(), true).string();
    }
    RestartWith(serverPem);
    TestPki::ClientOptions o;
    o.Password = "pw";
    o.IncludeCa = false;
    std::string foreign = Certs().otherCa.MakeClient("alice", o).string();
    std::ifstream a(foreign), b(Certs().pki.CaFile());
    std::stringstream ss;
    ss << a.rdbuf() << b.rdbuf();
    auto stub = Client(Certs().otherCa.WriteFile("foreign-alice.pem", ss.str(), true).string(), "pw");
    const int error = ConnectError(*stub);
    EXPECT_TRUE(error == RCF::RcfError_Tls || error == RCF::RcfError_ConnectionClosed) << error;
    // The server's own client is served as before.
    EXPECT_EQ(ConnectError(*Client(Certs().clientPem)), 0);
}

// A TLS 1.2 client that resumes its session (as a reconnecting client may)
// is taken back, not ended with an alert.
TEST_F(KitTest, ATlsSessionIsResumed)
{
    server_->start();
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(ctx, nullptr);
    SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    static char password[] = "secret";
    SSL_CTX_set_default_passwd_cb_userdata(ctx, password);
    ASSERT_EQ(SSL_CTX_use_certificate_chain_file(ctx, Certs().clientPem.c_str()), 1);
    ASSERT_EQ(SSL_CTX_use_PrivateKey_file(ctx, Certs().clientPem.c_str(), SSL_FILETYPE_PEM), 1);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    // One handshake, resuming `previous` when given; the session, and
    // whether it was a resumption.
    auto handshake = [&](SSL_SESSION* previous, bool& resumed) -> SSL_SESSION* {
        const int fd = RawConnect(server_->getPort());
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (previous)
            SSL_set_session(ssl, previous);
        SSL_SESSION* session = nullptr;
        if (SSL_connect(ssl) == 1) {
            char byte = 0;
            SSL_read(ssl, &byte, 1);  // the welcome: the handshake is done on both sides
            resumed = SSL_session_reused(ssl) == 1;
            session = SSL_get1_session(ssl);
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
        return session;
    };
    bool resumed = false;
    SSL_SESSION* first = handshake(nullptr, resumed);
    ASSERT_NE(first, nullptr);
    SSL_SESSION* second = handshake(first, resumed);
    EXPECT_NE(second, nullptr);
    EXPECT_TRUE(resumed);
    SSL_SESSION_free(first);
    if (second)
        SSL_SESSION_free(second);
    SSL_CTX_free(ctx);
}

}  // namespace KitTesting
