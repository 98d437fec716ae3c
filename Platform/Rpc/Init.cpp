#include "Platform/Rpc/Init.h"

#include <malloc.h>
#include <openssl/ssl.h>

#include <mutex>

namespace RCF {

namespace {
std::mutex gInitMutex;
int gInitCount = 0;
bool gHeapTuned = false;

// A connection decodes batches of packets of up to tens of megabytes, again
// and again. With the C library's defaults, freeing a batch beyond what the
// block pool keeps hands the top of the heap back to the system (and large
// blocks, mapped one by one, are unmapped at once), so the next batch faults
// every page in again, zero-filled, and the unmapping interrupts the other
// processors: a long-running program then decodes a large batch many times
// slower than a fresh one. Freed memory is kept up to kKeepFreed at the top
// of each heap, and blocks are mapped on their own only from the largest
// size the library allows. Once per process, before the first connection;
// not under the sanitizers, whose allocators take no such settings.
constexpr int kKeepFreed = 256 << 20;
constexpr int kMapOnItsOwn = 32 << 20;

void TuneHeap()
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    mallopt(M_TRIM_THRESHOLD, kKeepFreed);
    mallopt(M_MMAP_THRESHOLD, kMapOnItsOwn);
#endif
}
}  // namespace

void init()
{
    std::lock_guard lock(gInitMutex);
    if (!gHeapTuned) {
        gHeapTuned = true;
        TuneHeap();
    }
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
