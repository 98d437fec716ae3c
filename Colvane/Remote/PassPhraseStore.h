#pragma once
// Where a saved certificate pass phrase lives: the desktop's Secret Service
// (through libsecret, loaded at run time so that the program also runs where
// neither the library nor a Secret Service is present). Never the database,
// never the log.
#include <memory>
#include <optional>
#include <string>

namespace Remote {

class PassPhraseStore {
public:
    virtual ~PassPhraseStore() = default;
    // Whether pass phrases can be saved now.
    virtual bool Available() = 0;
    // False when it could not be saved.
    virtual bool Store(const std::string& user, const std::string& certFile, const std::string& passPhrase) = 0;
    virtual std::optional<std::string> Lookup(const std::string& user, const std::string& certFile) = 0;
    virtual void Remove(const std::string& user, const std::string& certFile) = 0;

    // The installed store: the Secret Service's unless a test installed another.
    static PassPhraseStore& Instance();
    // Installs a store (not owned); null goes back to the Secret Service's.
    static void SetInstance(PassPhraseStore* store);
};

// A store that keeps nothing: what the program uses where no Secret Service runs.
class NoPassPhraseStore final : public PassPhraseStore {
public:
    bool Available() override { return false; }
    bool Store(const std::string&, const std::string&, const std::string&) override { return false; }
    std::optional<std::string> Lookup(const std::string&, const std::string&) override { return std::nullopt; }
    void Remove(const std::string&, const std::string&) override {}
};

}  // namespace Remote
