#pragma once
// OpenSSL helpers of the kit (internal; included by .cpp files only).
#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace RCF::detail {

// Loads a PEM file holding a certificate and its private key (decrypted with
// password) into ctx: the certificate whose public key matches the key is the
// own certificate, the other certificates of the file form its chain. With
// trustCas, those that are CA certificates are also trusted for verifying
// the peer. Returns the number of CA certificates in the file.
// Any failure throws RCF::Exception with RcfError_CertificateLoad (22).
int LoadPemIdentity(SSL_CTX* ctx, const std::string& path, const std::string& password, bool trustCas);

// Trusts the CA certificates of a PEM file; failure: RcfError_CertificateLoad.
void LoadCaFile(SSL_CTX* ctx, const std::string& path);

// Trusts the system's CA certificates (OpenSSL's default file and folder,
// SSL_CERT_FILE / SSL_CERT_DIR honoured). Each file is parsed once per
// process (it is large) and kept; the folder is searched lazily.
void AddSystemTrust(SSL_CTX* ctx);

// Common TLS settings: TLS 1.2 at least.
void ConfigureContext(SSL_CTX* ctx);

// The text of the last OpenSSL errors (and clears the error queue).
std::string OpenSslErrors();

// The reason a handshake failed on ssl, verification result included.
std::string HandshakeFailureText(SSL* ssl, const std::string& fallback);

// Makes the handshake on ssl check that the peer's certificate names host:
// an IP address when host is one, else a DNS name.
void VerifyPeerName(SSL* ssl, const std::string& host);

// The common name of the peer's certificate; empty when none.
std::string PeerCommonName(SSL* ssl);

}  // namespace RCF::detail
