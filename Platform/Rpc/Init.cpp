#include "Platform/Rpc/Init.h"

#include <openssl/ssl.h>

#include <mutex>

namespace RCF {

namespace {
std::mutex gInitMutex;
int gInitCount = 0;
}  // namespace

void init()
{
    std::lock_guard lock(gInitMutex);
    if (gInitCount++ == 0) {
        // OpenSSL 3 initialises itself; doing it here moves the cost out of
        // the first connect and makes a failure visible early.
        OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    }
}

void deinit()
{
    std::lock_guard lock(gInitMutex);
    if (gInitCount > 0)
        --gInitCount;
}

bool isInitialised()
{
    std::lock_guard lock(gInitMutex);
    return gInitCount > 0;
}

}  // namespace RCF
