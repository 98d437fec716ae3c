#include "Colvane/Remote/MainWindowHooks.h"

#include <memory>

#include <fmt/format.h>

#include "Colvane/Remote/Client.h"
#include "Colvane/Remote/MessageCenter.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Visual/UiContext.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/StringStorage.h"
#include "Platform/System/ThreadCheck.h"

namespace Remote {

namespace {

constexpr const char* kLoginForm = "Remote/Client.htm";

// The layout is restored at most once per run, on the first connection, and
// the chance is used up even when the client's LoadLayout is off. UI thread.
bool g_firstConnectionSeen = false;

// What the hooks share: the toolbar they serve (known once it is shown) and
// the Connected subscription, which ends with the hooks.
struct MainWindowSession {
    ClientPtr client;
    Visual::MainToolbar* toolbar = nullptr;
    Core::ConnectionGuard subscriptions;
};
using SessionRef = std::weak_ptr<MainWindowSession>;

// Runs the client's process "Show client": the modal login form, owned by
// the toolbar. A form already open (opened from the toolbar, or still open
// after a refused login) is not opened twice.
void ShowLoginForm(MainWindowSession& session)
{
    if (!session.toolbar || IsLoginFormOpen())
        return;
    Core::ProcessCall call("Client", {}, nullptr, static_cast<std::int32_t>(session.toolbar->GetHwnd()));
    call.Run("Show client");
}

// Posted once, on the first connection of the run.
void LoadLayout(MainWindowSession& session)
{
    if (!session.toolbar)
        return;
    session.toolbar->RestoreLayout();
    // A trader without a saved layout starts at the market.
    session.toolbar->OpenFirstLayoutIfNoneSaved();
    MessageCenter::GetInstance()->Show();
}

// On the UI thread after Connected changed.
void HandleConnectionChange(const SessionRef& ref)
{
    auto session = ref.lock();
    if (!session || !session->toolbar)
        return;
    session->toolbar->UpdateTitle();
    if (session->client->Connected.Get()) {
        if (g_firstConnectionSeen)
            return;
        g_firstConnectionSeen = true;
        if (session->client->LoadLayout.Get()) {
            session->toolbar->PostToUiThread([ref] {
                if (auto s = ref.lock())
                    LoadLayout(*s);
            });
        }
    } else if (!session->client->UserDisconnect.load()) {
        ShowLoginForm(*session);
    }
}

void OnShown(const std::shared_ptr<MainWindowSession>& session, Visual::MainToolbar& toolbar)
{
    COLVANE_DCHECK_UI_THREAD();
    session->toolbar = &toolbar;
    // The UI loop for the connection thread, the packet handlers, the stored
    // row and the server list.
    session->client->Init(Visual::GetUiContext().loop->Poster());
    toolbar.UpdateTitle();
    const SessionRef ref = session;
    Core::Subscribe(
        session->client->Connected,
        [ref](const Core::IAttrChangedInfo&) {
            try {
                auto s = ref.lock();
                if (!s || !s->toolbar)
                    return;
                // On the UI thread the title follows in this very turn, ahead
                // of the work the connection sets going; the rest (the
                // layout, the login form) follows once this turn is done.
                if (Platform::System::OnUiThread() && s->toolbar->GetHwnd())
                    s->toolbar->UpdateTitle();
                s->toolbar->PostToUiThread([ref] { HandleConnectionChange(ref); });
            }
            QV_CATCH_ALL_LOG
        },
        session->subscriptions.Reset());
    // A stale connection says so in the title.
    Core::Subscribe(
        session->client->Stale,
        [ref](const Core::IAttrChangedInfo&) {
            try {
                auto s = ref.lock();
                if (s && s->toolbar)
                    s->toolbar->UpdateTitle();
            }
            QV_CATCH_ALL_LOG
        },
        session->subscriptions.Get());
    // The login form runs modally; it is posted so that it opens once the
    // window's loop (and the display that shows it) runs.
    toolbar.PostToUiThread([ref] {
        if (auto s = ref.lock())
            ShowLoginForm(*s);
    });
}

}  // namespace

std::string ConnectedTitle()
{
    auto client = Client::GetInstance();
    if (!client->Connected.Get())
        return {};
    std::string server;
    auto settings = Core::Settings::GetInstance();
    if (settings->UseServerOverride.Get()) {
        server = settings->ServerIP.Get();
    } else if (auto selected = client->SelectedSrv.Get()) {
        server = selected->Name.Get();
    }
    const std::string pattern = client->GetClassInfo().GetStrings().GetString("AppTitleConnected", nullptr, true);
    std::string title = fmt::format(fmt::runtime(pattern), Colvane::GetAppTitle(), client->Username.Get(), server);
    if (client->Stale.Get())
        title += " (" + client->StaleStatus() + ")";
    return title;
}

bool IsLoginFormOpen()
{
    if (!Visual::HasUiContext())
        return false;
    for (Platform::Ui::WindowId id : Visual::GetUiContext().windows->Windows()) {
        const Visual::SciterWnd* window = Visual::SciterWnd::FromWindow(id);
        if (window && window->GetFormFileName() == kLoginForm && window->GetHwnd())
            return true;
    }
    return false;
}

Visual::MainToolbar::Hooks MakeMainWindowHooks()
{
    auto session = std::make_shared<MainWindowSession>();
    session->client = Client::GetInstance();
    Visual::MainToolbar::Hooks hooks;
    hooks.onShown = [session](Visual::MainToolbar& toolbar) { OnShown(session, toolbar); };
    // As the main window closes: the connection thread stopped, the
    // remote-call runtime released.
    hooks.onClose = [client = session->client] { client->Shutdown(); };
    hooks.connectedTitle = [] {
        try {
            return ConnectedTitle();
        }
        QV_CATCH_ALL_LOG
        return std::string();
    };
    return hooks;
}

}  // namespace Remote
