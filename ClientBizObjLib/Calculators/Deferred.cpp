#include "ClientBizObjLib/Calculators/Deferred.h"

#include <utility>

namespace Calculators {

namespace {

Poster& Installed()
{
    static Poster poster;
    return poster;
}

}  // namespace

void SetPoster(Poster poster)
{
    Installed() = std::move(poster);
}

bool PostLater(std::function<void()> work)
{
    if (const Poster& poster = Installed())
        return poster(std::move(work));
    work();
    return true;
}

}  // namespace Calculators
