#include "CoreObjLib/Meta/IRestriction.h"

#include <fmt/format.h>

#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Meta/IAttrInfo.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TextUtils.h"

namespace Core::Meta {

void IRestriction::Apply(IBizObj& obj, const IClassInfo* stringsClass, std::vector<std::string>* messages) const
{
    if (Check(obj))
        return;
    std::string format;
    if (stringsClass)
        format = stringsClass->GetStrings().GetString("Restrictions", GetName(), false);
    if (format.empty())
        format = GetMessageFormat();
    const std::string message =
        format.empty() ? fmt::format("Restriction '{}' failed ", GetName()) : FormatMessage(obj, format);
    ReportFailure(message, obj, messages);
}

void IRestriction::ReportFailure(const std::string& message, IBizObj& obj, std::vector<std::string>* messages)
{
    if (!messages)
        QV_THROW("{}  on object: {}", message, obj.GetClassName());
    messages->push_back(message);
}

bool NotEmptyRestriction::Check(IBizObj& obj) const
{
    return !obj.GetAttr(GetAttrInfo().GetID()).IsEmpty();
}

std::string NotEmptyRestriction::FormatMessage(IBizObj&, const std::string& format) const
{
    return fmt::format(fmt::runtime(format), GetAttrInfo().GetScreenName());
}

bool MinMaxRestriction::Check(IBizObj& obj) const
{
    const double value = AttrConverter::ToDouble(&obj.GetAttr(GetAttrInfo().GetID()));
    return min_ <= value && value <= max_;  // a value that is not a number fails
}

std::string MinMaxRestriction::FormatMessage(IBizObj&, const std::string& format) const
{
    return fmt::format(fmt::runtime(format), GetAttrInfo().GetScreenName(), FormatDouble(min_), FormatDouble(max_));
}

}  // namespace Core::Meta
