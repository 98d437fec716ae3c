#pragma once
// What the script classes need of the rest of the program: the main window,
// the docking panes, the server session, the market-depth view and sounds.
// The modules that own them register here when they start; until one has,
// a script function that needs it fails with a clear error saying so.
// UI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Core {
class IBizObj;
}

namespace Script {

// The docking panes of the main window.
class IPaneHost {
public:
    virtual ~IPaneHost() = default;
    virtual void ClosePane(const std::string& caption) = 0;
    virtual void SelectPane(const std::string& caption) = 0;
    virtual std::vector<std::string> GetPanesCaptions(const std::string& className) = 0;
    virtual void CloseAllPanes(const std::string& className) = 0;
    // The forms of the panes that show an object whose class name holds
    // neither "Log" nor "Test" are enabled or disabled.
    virtual void EnablePaneWindows(bool enable) = 0;
    virtual void ShowPane(const std::string& form, const std::shared_ptr<Core::IBizObj>& object) = 0;
};

// The server session as the scripts see it.
class ISessionAccess {
public:
    virtual ~ISessionAccess() = default;
    // Whether the rights of the logged-in user hold the name (false before any login).
    virtual bool HasRight(const std::string& right) const = 0;
    virtual bool IsConnected() const = 0;
    // Sends a command to the server's console; the reply arrives later as a packet.
    virtual void RunConsoleCommand(const std::string& command) = 0;
};

struct ScriptServices {
    // The main window, the default owner of the forms that processes show.
    std::function<std::int32_t()> mainWindow;
    IPaneHost* panes = nullptr;  // not owned
    ISessionAccess* session = nullptr;  // not owned
    // A new market-depth view of the instrument (price cut to its price step,
    // see CutPriceToStep), ready to show.
    std::function<std::shared_ptr<Core::IBizObj>(const std::string& ticker, double price, double shares)>
        createMarketDepthView;
    // Starts playing a sound file and returns at once; the default plays it
    // with the system's player when there is one.
    std::function<void(const std::string& file)> playSound;
};

ScriptServices& GetScriptServices();

// The price cut toward zero to a whole multiple of the step (10.7 with step
// 0.5 gives 10.5, -10.7 gives -10.5). A step of 0, a negative step or one that
// is no number fails with "Price step of '{}' is {}: the price can't be placed
// on it".
double CutPriceToStep(double price, double step, const std::string& ticker);

// Plays a sound file without waiting, with the first player found on the
// PATH ("paplay", "aplay"); nothing when there is none or the file is missing.
void PlaySoundFile(const std::string& file);

}  // namespace Script
