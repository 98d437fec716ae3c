#include "Colvane/Remote/PassPhraseStore.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include <libsecret/secret.h>

#include "CoreObjLib/Logger.h"

namespace Remote {

namespace {

// libsecret's entry points, looked up once; absent when the library is not
// installed.
class SecretServiceStore final : public PassPhraseStore {
public:
    SecretServiceStore()
    {
        handle_ = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            return;
        store_ = reinterpret_cast<StoreFn>(::dlsym(handle_, "secret_password_store_sync"));
        lookup_ = reinterpret_cast<LookupFn>(::dlsym(handle_, "secret_password_lookup_sync"));
        clear_ = reinterpret_cast<ClearFn>(::dlsym(handle_, "secret_password_clear_sync"));
        free_ = reinterpret_cast<FreeFn>(::dlsym(handle_, "secret_password_free"));
        errorFree_ = reinterpret_cast<ErrorFreeFn>(::dlsym(handle_, "g_error_free"));
        if (!store_ || !lookup_ || !clear_ || !free_ || !errorFree_)
            store_ = nullptr;
    }

    bool Available() override
    {
        std::call_once(probed_, [this] {
            // No D-Bus session, or no service behind it: the lookup fails.
            if (!store_ || !::getenv("DBUS_SESSION_BUS_ADDRESS"))
                return;
            GError* error = nullptr;
            gchar* found = lookup_(Schema(), nullptr, &error, "user", "", "certificate", "", nullptr);
            if (found)
                free_(found);
            if (error) {
                errorFree_(error);
                return;
            }
            available_ = true;
        });
        return available_;
    }

    bool Store(const std::string& user, const std::string& certFile, const std::string& passPhrase) override
    {
        if (!Available())
            return false;
        GError* error = nullptr;
        const std::string label = "Colvane certificate pass phrase for " + user;
        const gboolean ok = store_(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), passPhrase.c_str(), nullptr,
                                   &error, "user", user.c_str(), "certificate", certFile.c_str(), nullptr);
        if (error) {
            Core::Logging::Error("The pass phrase could not be saved in the Secret Service");
            errorFree_(error);
            return false;
        }
        return ok;
    }

    std::optional<std::string> Lookup(const std::string& user, const std::string& certFile) override
    {
        if (!Available())
            return std::nullopt;
        GError* error = nullptr;
        gchar* found =
            lookup_(Schema(), nullptr, &error, "user", user.c_str(), "certificate", certFile.c_str(), nullptr);
        if (error)
            errorFree_(error);
        if (!found)
            return std::nullopt;
        std::string value(found);
        free_(found);
        return value;
    }

    void Remove(const std::string& user, const std::string& certFile) override
    {
        if (!Available())
            return;
        GError* error = nullptr;
        clear_(Schema(), nullptr, &error, "user", user.c_str(), "certificate", certFile.c_str(), nullptr);
        if (error)
            errorFree_(error);
    }

private:
    using StoreFn = gboolean (*)(const SecretSchema*, const gchar*, const gchar*, const gchar*, GCancellable*, GError**,
                                 ...);
    using LookupFn = gchar* (*)(const SecretSchema*, GCancellable*, GError**, ...);
    using ClearFn = gboolean (*)(const SecretSchema*, GCancellable*, GError**, ...);
    using FreeFn = void (*)(gchar*);
    using ErrorFreeFn = void (*)(GError*);

    static const SecretSchema* Schema()
    {
        static const SecretSchema schema = [] {
            SecretSchema s{};
            s.name = "org.colvane.CertificatePassPhrase";
            s.flags = SECRET_SCHEMA_NONE;
            s.attributes[0] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
            s.attributes[1] = {"certificate", SECRET_SCHEMA_ATTRIBUTE_STRING};
            s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
            return s;
        }();
        return &schema;
    }

    void* handle_ = nullptr;
    StoreFn store_ = nullptr;
    LookupFn lookup_ = nullptr;
    ClearFn clear_ = nullptr;
    FreeFn free_ = nullptr;
    ErrorFreeFn errorFree_ = nullptr;
    std::once_flag probed_;
    bool available_ = false;
};

std::atomic<PassPhraseStore*> g_installed{nullptr};

}  // namespace

PassPhraseStore& PassPhraseStore::Instance()
{
    if (PassPhraseStore* store = g_installed.load())
        return *store;
    static SecretServiceStore desktop;
    return desktop;
}

void PassPhraseStore::SetInstance(PassPhraseStore* store)
{
    g_installed.store(store);
}

}  // namespace Remote
