#include "Colvane/DragDrop/DragPrc.h"

#include <locale>
#include <optional>
#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "Colvane/Shell/XmlText.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/AttrPath.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TextUtils.h"
#include "Platform/System/ThreadCheck.h"

namespace Visual {

namespace {

using boost::property_tree::ptree;

IDropResolver* g_resolver = nullptr;

// The text at the end of a path: a string's text, a link's key, else empty.
std::string TextAt(const Core::IBizObjPtr& obj, const std::string& path)
{
    Core::IAttr* attr = Core::AttrPath(path).GetValue(obj);
    if (!attr)
        return {};
    if (attr->GetType() == Core::vtString)
        return attr->GetString();
    if (attr->GetType() == Core::vtOne2OneAssoc) {
        const Core::IValue* key = static_cast<Core::IOne2OneAssocAttr*>(attr)->GetKey();
        std::string text;
        if (key)
            Core::AttrConverter::ValueToString(*key, text);
        return text;
    }
    return {};
}

Core::IAttr& ValueAt(const Core::IBizObjPtr& obj, const std::string& path)
{
    Core::IAttr* attr = Core::AttrPath(path).GetValue(obj);
    if (!attr)
        QV_THROW("No value at '{}' in object '{}'", path, obj->GetClassName());
    return *attr;
}

double NumberAt(const Core::IBizObjPtr& obj, const std::string& path)
{
    const Core::IAttr& attr = ValueAt(obj, path);
    switch (attr.GetType()) {
    case Core::vtInt: return attr.GetInt();
    case Core::vtLong: return attr.GetLong();
    case Core::vtInt64: return static_cast<double>(attr.GetInt64());
    case Core::vtDouble: return attr.GetDouble();
    default: return 0;
    }
}

bool Declares(const Core::IBizObjPtr& obj, const char* name)
{
    return obj->GetClassInfo().GetAttrInfoByName(name, false) != nullptr;
}

// The whole text as a decimal number in the classic notation, blanks around allowed.
std::optional<double> ReadNumber(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    if (in.fail())
        return std::nullopt;
    in >> std::ws;
    if (!in.eof())
        return std::nullopt;
    return value;
}

std::optional<std::string> ItemAttr(const ptree& element, const char* name)
{
    if (auto attrs = element.get_child_optional("<xmlattr>"))
        if (auto it = attrs->find(name); it != attrs->not_found())
            return it->second.data();
    return std::nullopt;
}

}  // namespace

IDropResolver* GetDropResolver()
{
    return g_resolver;
}

void SetDropResolver(IDropResolver* resolver)
{
    g_resolver = resolver;
}

// ---- drag ------------------------------------------------------------------

DragPrc::DragPrc() : items_(std::make_unique<ptree>())
{
    IsHidden.Set(true, true);
}

DragPrc::~DragPrc() = default;

void DragPrc::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, DragData, Core::Meta::NotStored);
    COLVANE_ATTR(d, DragAttrPath, Core::Meta::NotStored);
    COLVANE_ATTR(d, TickerPath);
    COLVANE_ATTR(d, SharesPath);
    COLVANE_ATTR(d, PricePath);
    COLVANE_ATTR(d, AccountPath);
}

bool DragPrc::Run(Core::ProcessCall& call, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    COLVANE_DCHECK_UI_THREAD();
    // The items of a failed run never reach the next one.
    struct Empty {
        ptree& items;
        ~Empty() { items.clear(); }
    } empty{*items_};
    for (const Core::IBizObjPtr& obj : call.selection)
        AddObject(obj);
    ptree doc;
    doc.add_child("DragData", *items_);
    std::ostringstream out;
    boost::property_tree::write_xml(out, doc,
                                    boost::property_tree::xml_writer_make_settings<std::string>(' ', 0, "utf-8"));
    DragData = out.str();
    return true;
}

void DragPrc::AddObject(const Core::IBizObjPtr& obj)
{
    const std::string account = AccountPath.IsEmpty() ? std::string() : TextAt(obj, AccountPath.Get() + ".Number");
    std::string ticker;
    if (!TickerPath.IsEmpty())
        ticker = TextAt(obj, TickerPath.Get());
    else if (Declares(obj, "Ticker"))
        ticker = TextAt(obj, "Ticker");
    if (ticker.empty())
        QV_THROW("Instrument not found in object '{}'", obj->GetClassName());
    const double price = PricePath.IsEmpty() ? 0.0 : Core::AttrConverter::ToDouble(&ValueAt(obj, PricePath.Get()));
    double shares = 0;
    if (!SharesPath.IsEmpty())
        shares = NumberAt(obj, SharesPath.Get());
    else if (Declares(obj, "Shares"))
        shares = NumberAt(obj, "Shares");
    AddItem(shares, price, ticker, account);
}

void DragPrc::AddItem(double shares, double price, const std::string& ticker, const std::string& account)
{
    ptree item;
    item.add("<xmlattr>.Ticker", ticker);
    item.add("<xmlattr>.Shares", Core::FormatDouble(shares));
    item.add("<xmlattr>.Price", Core::FormatDouble(price));
    item.add("<xmlattr>.Account", account);
    items_->add_child("Item", item);
}

// ---- drop ------------------------------------------------------------------

DropPrc::DropPrc()
{
    IsHidden.Set(true, true);
}

void DropPrc::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, DragData, Core::Meta::NotStored);
}

std::vector<DropPrc::Item> DropPrc::ReadItems() const
{
    std::string text = DragData.Get();
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    // The reader descends once per nested element.
    if (!Colvane::XmlDepthWithin(text))
        QV_THROW("Drag data nested too deeply");
    std::istringstream in(text);
    ptree doc;
    boost::property_tree::read_xml(in, doc);
    const ptree& data = doc.get_child("DragData");
    std::vector<Item> items;
    for (const auto& [tag, element] : data) {
        if (tag != "Item")
            continue;
        Item item;
        const auto ticker = element.get<std::string>("<xmlattr>.Ticker");
        if (!g_resolver)
            QV_THROW("Instrument '{}' not found", ticker);
        item.instrument = g_resolver->FindInstrument(ticker);
        if (!item.instrument)
            QV_THROW("Instrument '{}' not found", ticker);
        if (auto shares = ItemAttr(element, "Shares"))
            item.shares = ReadNumber(*shares).value_or(0.0);
        if (auto price = ItemAttr(element, "Price"))
            item.price = ReadNumber(*price).value_or(0.0);
        if (auto account = ItemAttr(element, "Account"))
            item.account = g_resolver->FindAccount(*account);
        items.push_back(std::move(item));
    }
    return items;
}

void DropPrc::ForEachDroppedItem(const Core::IBizObjPtr& target, const Handler& handler) const
{
    for (const Item& item : ReadItems())
        handler(target, item.instrument, item.shares, item.price, item.account);
}

bool DropPrc::Run(Core::ProcessCall& call, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    COLVANE_DCHECK_UI_THREAD();
    if (call.selection.empty() || !call.selection.front())
        QV_THROW("Nothing to drop on");
    const Core::IBizObjPtr target = call.selection.front();
    const std::vector<Item> items = ReadItems();
    for (const Item& item : items)
        CheckItem(target, item);
    for (const Item& item : items)
        Drop(target, item.instrument, item.shares, item.price, item.account);
    return true;
}

// ---- drop of an instrument ---------------------------------------------------

namespace {

// The attribute at the path that receives a dropped object: a text or a link
// that can hold it.
Core::IAttr& Receiver(const Core::IBizObjPtr& target, const std::string& path, const char* pathName,
                      const Core::IBizObjPtr& dropped)
{
    Core::IAttr* attr = Core::AttrPath(path).GetValue(target);
    if (!attr)
        QV_THROW("{} '{}' has no value in object '{}'", pathName, path, target->GetClassName());
    if (attr->GetType() == Core::vtString)
        return *attr;
    if (attr->GetType() == Core::vtOne2OneAssoc) {
        const auto& link = static_cast<Core::IOne2OneAssocAttr&>(*attr);
        if (!dropped->GetClassInfo().IsKindOf(link.GetAssocInfo().GetTargetClassInfo()))
            QV_THROW("{} '{}' can't hold an object of '{}'", pathName, path, dropped->GetClassName());
        return *attr;
    }
    QV_THROW("{} '{}' set to unsupported type '{}'", pathName, path, attr->GetTypeName());
}

void Write(Core::IAttr& attr, const Core::IBizObjPtr& dropped, const char* textAttr)
{
    if (attr.GetType() == Core::vtString) {
        std::string text;
        Core::AttrConverter::AttrToString(&dropped->GetAttr(textAttr), text);
        attr.SetString(text);
    } else {
        attr.SetObject(dropped);
    }
}

}  // namespace

void DropInstrumentPrc::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, InstrumentPath);
    COLVANE_ATTR(d, AccountPath);
}

void DropInstrumentPrc::CheckInit()
{
    if (InstrumentPath.IsEmpty())
        QV_THROW("InstrumentPath not set");
}

void DropInstrumentPrc::CheckItem(const Core::IBizObjPtr& target, const Item& item)
{
    if (target->GetClassName() != GetObjectClassName())
        QV_THROW("DropInstrumentPrc registered on '{}', executed on '{}'", GetObjectClassName(),
                 target->GetClassName());
    Receiver(target, InstrumentPath.Get(), "InstrumentPath", item.instrument);
    if (!AccountPath.IsEmpty() && item.account)
        Receiver(target, AccountPath.Get(), "AccountPath", item.account);
}

void DropInstrumentPrc::Drop(const Core::IBizObjPtr& target, const Core::IBizObjPtr& instrument, double, double,
                             const Core::IBizObjPtr& account)
{
    CheckItem(target, {instrument, 0, 0, account});
    Write(Receiver(target, InstrumentPath.Get(), "InstrumentPath", instrument), instrument, "Ticker");
    if (!AccountPath.IsEmpty() && account)
        Write(Receiver(target, AccountPath.Get(), "AccountPath", account), account, "Number");
}

}  // namespace Visual
