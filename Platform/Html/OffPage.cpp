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

bool RowsStartOffPage(const Element& table)
{
    return table.Raw() && table.Raw()->rowsStartOffPage;
}

void SetRowsStartOffPage(const Element& table, bool off)
{
    if (table.Raw())
        table.Raw()->rowsStartOffPage = off;
}

}  // namespace Platform::Html
