// A page connected to the desktop: what it was sent, what waits for it and
// what it is doing (its drag); shared by the desktop's sources.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Display/Desktop.h"
#include "Platform/Display/PatchQueue.h"
#include "Platform/Display/RowWindow.h"
#include "Platform/Html/Document.h"

namespace Platform::Display {

struct Desktop::Session {
    Send send;
    bool ready = false;  // the page applied the last message and painted it
    std::map<Ui::WindowId, PatchQueue> queues;
    // What this page's last input changed, while it waits for the page, and
    // what changed after it meanwhile: queues, effect and after are in the
    // order the changes were made. Both are empty or effect is not.
    std::map<Ui::WindowId, PatchQueue> effect;
    std::map<Ui::WindowId, PatchQueue> after;
    std::set<Ui::WindowId> whole;  // documents to send whole
    // The changes of windows no page shows (a tab behind another), in order
    // and coalesced: they go once the window is shown.
    std::map<Ui::WindowId, PatchQueue> held;
    // The page's row windows, by window and table.
    std::map<Ui::WindowId, std::map<std::uint64_t, RowWindow>> rows;
    // A document sent whole carries no scroll position: the scroll requests
    // made while it waits (node, wire form, in order) follow it in its batch.
    std::map<Ui::WindowId, std::vector<std::pair<std::uint64_t, std::string>>> scrolls;
    // queues holds changes that an input's effect went ahead of: they go in
    // the next batch, in order with whatever effect comes meanwhile, so that
    // input before every frame (a key held down) never keeps them back.
    bool overtaken = false;
    std::set<Ui::WindowId> known;  // windows the page has been told about
    std::string sentWindows;
    std::uint64_t ack = 0;
    // The page numbers its values and focus moves in the order it sends
    // them: a number not above the last one is a message sent again.
    std::uint64_t seq = 0;
    // The page's input messages handled so far: each batch says how many
    // were in when it was collected.
    std::uint64_t inputs = 0;
    std::vector<int> beeps;
    // What the last batch held, until the page has taken it: a page that
    // left it unapplied gets it again, merged into the next one.
    struct {
        std::map<Ui::WindowId, PatchQueue> queues;
        std::set<Ui::WindowId> whole;
        std::map<Ui::WindowId, std::vector<std::pair<std::uint64_t, std::string>>> scrolls;
        std::string windowsBefore;
        std::vector<int> beeps;
        bool overtaken = false;  // it held changes an effect went ahead of
        bool valid = false;
    } last;
    bool again = false;  // the next batch holds the last one as well
    // The page's viewport as it last reported it, and when (0: never).
    Ui::Size screen{};
    std::uint64_t screenAt = 0;
    // The drag this page started (serial: the engine's number of it, 0 for
    // none): the element where it began and the one under the pointer now.
    struct {
        std::uint64_t serial = 0;
        Html::Element source;
        Html::Element over;
    } drag;

    std::size_t QueuedBytes() const
    {
        std::size_t n = 0;
        for (const auto* part : {&queues, &effect, &after})
            for (const auto& [id, q] : *part)
                n += q.Bytes();
        for (const auto& [id, q] : held)
            n += q.Bytes();
        return n;
    }
    void Forget(Ui::WindowId w)
    {
        queues.erase(w);
        effect.erase(w);
        after.erase(w);
        held.erase(w);
    }
};

}  // namespace Platform::Display
