#pragma once
// The browser display: a loopback HTTP and WebSocket server whose one page
// shows every top-level window of the program and sends the user's input
// back (see Desktop.h for what travels). The server runs on a thread of its
// own; everything it receives is handed to the UI loop. The mirror collects
// what changed after something ran on the UI loop or a document or window
// changed, as soon as the loop has run the work queued by then (once for a
// burst of work), and an idle program wakes for none of it.
//
// The page, its files and its socket are reached only with the per-launch
// token in the path (a browser the program starts gets a one-time ticket for
// it instead, see LaunchUrl); the server listens on 127.0.0.1 only, refuses other Host
// headers and any socket Origin but its own page, and sends a strict
// Content-Security-Policy.
#include "Platform/Ui/Window.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace Platform::Html {
class Engine;
}

namespace Platform::Display {

class Desktop;

struct DisplayOptions {
    std::uint16_t port = 0;  // 0: any free port
    // Bytes sent to a page and not yet taken by it, beyond which a page that
    // keeps asking for batches without reading them is let go.
    std::size_t maxUnsent = std::size_t(64) << 20;
    // Connections that have not yet presented the token: at most this many
    // at once (the excess is closed as it comes), each given this long per
    // request.
    std::size_t maxUntrusted = 16;
    std::chrono::milliseconds untrustedTimeout{5000};
    // After accepting failed (no descriptor left), the pause before trying
    // again.
    std::chrono::milliseconds acceptPause{250};
    // How long a launch ticket (see LaunchUrl) may wait for its one use.
    std::chrono::milliseconds launchTicketLifetime{30000};
};

class Display {
public:
    Display(Ui::UiLoop& loop, Ui::WindowManager& windows, Html::Engine& engine, DisplayOptions options = {});
    ~Display();  // stops the server
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Listens and starts serving; throws std::runtime_error when it cannot listen.
    void Start();
    void Stop();

    std::uint16_t Port() const;
    const std::string& Token() const;
    // "http://127.0.0.1:<port>/<token>/": the page. Holds the token: show it
    // to the user, never write it to a log (see RedactedUrl).
    std::string Url() const;
    std::string RedactedUrl() const;
    // "http://127.0.0.1:<port>/<ticket>/": for the browser the program starts.
    // Its first request is sent on to the page (Url); the ticket then, or
    // once launchTicketLifetime has passed, opens nothing. Each call makes a
    // new ticket.
    std::string LaunchUrl();

    Desktop& GetDesktop();
    // Open pages (UI thread).
    std::size_t Pages() const;

    struct Impl;  // the server's state, shared with its connections

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace Platform::Display
