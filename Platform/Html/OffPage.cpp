#include "Platform/Html/OffPage.h"

#include "Platform/Html/Detail/Node.h"

namespace Platform::Html {

bool IsOffPage(const Element& row)
{
    return row.Raw() && row.Raw()->offPage;
}

void SetOffPage(const Element& row, bool off)
{
    if (row.Raw())
        row.Raw()->offPage = off;
}

}  // namespace Platform::Html
