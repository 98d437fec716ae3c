#pragma once
// Work that the calculators put off to the next turn of the UI loop (a burst
// of quotes recalculates a table once). The program installs the loop's
// poster at start; without one the work runs at once.
#include <functional>

namespace Calculators {

using Poster = std::function<bool(std::function<void()>)>;

// UI thread only. Empty: no poster (work runs at once).
void SetPoster(Poster poster);
// Runs the work later on the UI thread, or at once without a poster. False
// when the poster refused it (the loop has shut down).
bool PostLater(std::function<void()> work);

}  // namespace Calculators
