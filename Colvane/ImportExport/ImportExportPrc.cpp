#include "Colvane/ImportExport/ImportExportPrc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/AttrPath.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/Persistent/IMapper.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/Persistent/XML/XmlMapperWriter.h"
#include "CoreObjLib/Process/VisualActions.h"
#include "CoreObjLib/ProcessCall.h"
#include "Colvane/Shell/XmlText.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"

namespace Visual {

namespace {

using boost::property_tree::ptree;

constexpr const char* kRoot = "Vanterill";
constexpr const char* kObject = "BizObj";
constexpr const char* kAssoc = "Assoc";

// A failure of the file's content: which object, which attribute, why.
struct ContentError {
    std::string text;
};

std::string WithoutSource(const std::string& message)
{
    if (!message.starts_with('('))
        return message;
    const auto pos = message.find(") ");
    return pos == std::string::npos ? message : message.substr(pos + 2);
}

const ptree* XmlAttrs(const ptree& element)
{
    auto attrs = element.get_child_optional("<xmlattr>");
    return attrs ? &*attrs : nullptr;
}

std::optional<std::string> XmlAttr(const ptree& element, const std::string& name)
{
    if (const ptree* attrs = XmlAttrs(element))
        if (auto it = attrs->find(name); it != attrs->not_found())
            return it->second.data();
    return std::nullopt;
}

template <class T>
bool WholeInteger(const std::string& text)
{
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// A finite number: "nan", "inf" and values beyond the range of a double are
// refused.
bool WholeDouble(const std::string& text)
{
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

bool IsUuidText(const std::string& text)
{
    if (text.size() != 24)
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Whether the text reads as a value of the type as the writer writes it; the
// reading side of the value conversion is lenient, so it is checked first.
bool ValueTextFits(Core::ValueType type, const std::string& text)
{
    switch (type) {
    case Core::vtInt:
    case Core::vtLong: return WholeInteger<int>(text);
    case Core::vtInt64: return WholeInteger<std::int64_t>(text);
    case Core::vtDouble: return WholeDouble(text);
    case Core::vtBool: return text == "true" || text == "false";
    case Core::vtUuid: return IsUuidText(text);
    default: return true;
    }
}

// Whether objects of the class may be created from a file into a collection
// of the target class.
bool Importable(const Core::Meta::IClassInfo& cls, const Core::Meta::IClassInfo& target)
{
    return cls.IsKindOf(target) && !cls.IsAbstract() && !cls.IsSingleton() &&
        !cls.IsKindOf(Core::Meta::ClassInfo<Core::IProcess>::Instance()) &&
        !cls.IsKindOf(Core::Meta::ClassInfo<Core::VisualAction>::Instance());
}

// Reads objects of a file; nothing outside the new objects changes.
class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    Core::IBizObjPtr ReadObject(const ptree& element, const Core::Meta::IClassInfo& target, const std::string& where)
    {
        const auto className = XmlAttr(element, "ClassName");
        if (!className)
            Fail("object {}: attribute 'ClassName' missing", where);
        Core::Meta::IClassInfo* cls = Core::Meta::BizObjFactory::Instance().FindClassInfo(*className, false);
        if (!cls)
            Fail("object {}: class '{}' not found", where, *className);
        if (!Importable(*cls, target))
            Fail("object {}: class '{}' can't be imported into a collection of '{}'", where, *className,
                 target.GetName());
        Core::IBizObjPtr obj = cls->CreateObject();
        for (Core::Meta::IAttrInfo* info : cls->GetAttrInfos()) {
            if (info->GetID() == 0 || !info->IsPersistent())
                continue;
            ReadAttr(*obj, element, *info, where);
        }
        return obj;
    }

private:
    template <class... Args>
    [[noreturn]] void Fail(fmt::format_string<Args...> format, Args&&... args)
    {
        throw ContentError{
            fmt::format("Can't import from '{}' - {}", file_, fmt::format(format, std::forward<Args>(args)...))};
    }

    void ReadAttr(Core::IBizObj& obj, const ptree& element, const Core::Meta::IAttrInfo& info, const std::string& where)
    {
        Core::IAttr& attr = obj.GetAttr(info.GetID());
        const std::string& name = info.GetName();
        if (attr.GetType() == Core::vtOne2ManyAssoc) {
            auto& collection = static_cast<Core::IOne2ManyAssocAttr&>(attr);
            collection.MarkLoaded();
            for (const auto& [tag, assoc] : element) {
                if (tag != kAssoc)
                    continue;
                const auto assocName = XmlAttr(assoc, "Name");
                if (!assocName)
                    Fail("object {} ('{}'): an 'Assoc' without 'Name'", where, obj.GetClassName());
                if (*assocName != name)
                    continue;
                int n = 0;
                for (const auto& [childTag, child] : assoc) {
                    if (childTag != kObject)
                        continue;
                    const std::string childWhere = fmt::format("{}/{}/{}", where, name, ++n);
                    collection.AddObject(ReadObject(child, collection.GetAssocInfo().GetTargetClassInfo(), childWhere));
                }
                break;
            }
            return;
        }
        if (name == "ClassName")
            return;
        const auto text = XmlAttr(element, name);
        if (!text)
            return;
        if (!ValueTextFits(attr.GetType(), *text))
            Fail("object {} ('{}'), attribute '{}': wrong value '{}'", where, obj.GetClassName(), name, *text);
        try {
            Core::Persistent::XmlMapperWriter::LoadAttr(element, name, attr);
        } catch (const std::exception& e) {
            Fail("object {} ('{}'), attribute '{}': {}", where, obj.GetClassName(), name, WithoutSource(e.what()));
        }
    }

    std::string file_;
};

// The class's restrictions on the object, then on every object of its
// stored collections.
void CheckObject(Core::IBizObj& obj, std::vector<std::string>& refusals)
{
    obj.GetClassInfo().CheckRestrictions(obj, nullptr, refusals);
    for (Core::Meta::IAttrInfo* info : obj.GetClassInfo().GetAttrInfos()) {
        if (!info || info->GetID() == 0 || !info->IsPersistent())
            continue;
        Core::IAttr& attr = obj.GetAttr(info->GetID());
        if (attr.GetType() != Core::vtOne2ManyAssoc)
            continue;
        auto& collection = static_cast<Core::IOne2ManyAssocAttr&>(attr);
        for (std::size_t i = 0; i < collection.GetCount(); ++i)
            CheckObject(*collection.GetObjectAt(i), refusals);
    }
}

}  // namespace

void ImportExportMgr::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, ActionType).AddValue(0, "XML", true).AddNotEmptyRestriction();
    COLVANE_ATTR(d, FileName).AddNotEmptyRestriction();
}

bool ImportExportMgr::Run(Core::ProcessCall& call, std::vector<std::string>& messages)
{
    COLVANE_DCHECK_UI_THREAD();
    if (ActionType.GetValueId() == Core::ISelectAttr::kNone)
        ActionType.SetValueId(0);
    if (const std::int64_t id = ActionType.GetValueId(); id != 0)
        QV_THROW("I/E Action with id={} not registered", id);
    if (!process_)
        QV_THROW("ImportExportMgr without its process");
    return process_->IsImport.Get() ? Import(call, messages) : Export(call, messages);
}

void ImportExportMgr::WriteObject(Core::IBizObj& obj, ptree& parent)
{
    ptree& element = parent.add_child(kObject, ptree());
    for (Core::Meta::IAttrInfo* info : obj.GetClassInfo().GetAttrInfos()) {
        if (info->GetID() == 0 || !info->IsPersistent())
            continue;
        Core::IAttr& attr = obj.GetAttr(info->GetID());
        if (attr.IsEmpty())
            continue;
        if (attr.GetType() == Core::vtOne2ManyAssoc) {
            auto& collection = static_cast<Core::IOne2ManyAssocAttr&>(attr);
            ptree& assoc = element.add_child(kAssoc, ptree());
            assoc.put("<xmlattr>.Name", info->GetName());
            for (std::size_t i = 0; i < collection.GetCount(); ++i)
                WriteObject(*collection.GetObjectAt(i), assoc);
            continue;
        }
        Core::Persistent::XmlMapperWriter::SaveAttr(attr, info->GetName(), element);
    }
}

namespace {

// Closes a descriptor and removes a temporary file unless told to keep it.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    // A new file beside `target`, readable as the user's new files are.
    bool Create(const std::filesystem::path& target)
    {
        static std::atomic<unsigned> counter{0};
        const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path candidate =
                dir / fmt::format(".{}.{}-{}.tmp", target.filename().string(), ::getpid(), counter++);
            fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                path_ = candidate;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }
    bool Write(std::string_view data)
    {
        while (!data.empty()) {
            const ssize_t n = ::write(fd_, data.data(), data.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // Flushes it to the disk and puts it in place of the target.
    bool Commit(const std::filesystem::path& target)
    {
        if (::fsync(fd_) != 0)
            return false;
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            return false;
        if (::rename(path_.c_str(), target.c_str()) != 0)
            return false;
        path_.clear();
        return true;
    }
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace

bool ImportExportMgr::SaveFile(const ptree& tree)
{
    try {
        // The file is written beside the old one and replaces it only when
        // complete: a failed export leaves the old file as it was.
        std::filesystem::path target(FileName.Get());
        if (std::filesystem::is_symlink(target))
            target = std::filesystem::canonical(target);  // the file the link names is replaced, not the link
        struct stat old {};
        const bool exists = ::stat(target.c_str(), &old) == 0;
        // Only a regular file the user may write is replaced.
        if (exists && (!S_ISREG(old.st_mode) || ::access(target.c_str(), W_OK) != 0))
            return false;
        std::ostringstream out;
        boost::property_tree::write_xml(out, tree,
                                        boost::property_tree::xml_writer_make_settings<std::string>(' ', 0, "utf-8"));
        if (!out)
            return false;
        TempFile temp;
        if (!temp.Create(target))
            return false;
        if (exists)
            ::fchmod(temp.Descriptor(), old.st_mode & 07777);
        return temp.Write(out.view()) && temp.Commit(target);
    } catch (const std::exception& e) {
        Core::LogStdException(__FILE__, __LINE__, e);
        return false;
    }
}

bool ImportExportMgr::LoadFile(ptree& tree)
{
    try {
        // One descriptor from the check to the read, opened without waiting
        // (a pipe would block the program); only a regular file of a sane
        // size is read.
        const int fd = ::open(FileName.Get().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes)
            return false;
        std::string text;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                break;
            if (text.size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(kMaxFileBytes))
                return false;  // it grew while being read
            text.append(buffer, static_cast<std::size_t>(n));
        }
        if (!Colvane::IsUtf8(text) || !Colvane::XmlDepthWithin(text) || Colvane::XmlHasNulReference(text))
            return false;
        std::istringstream in(std::move(text));
        boost::property_tree::read_xml(in, tree, 0);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ImportExportMgr::Export(Core::ProcessCall& call, std::vector<std::string>& messages)
{
    ptree items;
    for (const Core::IBizObjPtr& obj : call.selection)
        WriteObject(*obj, items);
    ptree doc;
    doc.add_child(kRoot, items);
    if (!SaveFile(doc)) {
        messages.push_back(fmt::format("Can't export to '{}' - error writing file", FileName.Get()));
        return false;
    }
    messages.push_back(
        fmt::format("{} objects have successfully exported to the file '{}'.", call.selection.size(), FileName.Get()));
    return true;
}

bool ImportExportMgr::Import(Core::ProcessCall& call, std::vector<std::string>& messages)
{
    const std::string& file = FileName.Get();
    ptree doc;
    if (!LoadFile(doc)) {
        messages.push_back(fmt::format("Can't import from '{}' - error loading xml file", file));
        return false;
    }
    const auto root = doc.get_child_optional(kRoot);
    if (!root) {
        messages.push_back(fmt::format("Can't import from '{}' - root tag 'Vanterill' not found", file));
        return false;
    }
    const Core::IBizObjPtr& target = call.GetTarget();
    const std::string& pathText = process_->Import2AttrPath.Get();
    Core::AttrPath path(pathText);
    Core::IAttr* attr = target ? path.GetValue(target) : nullptr;
    if (!attr || attr->GetType() != Core::vtOne2ManyAssoc)
        QV_THROW("Wrong Import2AttrPath='{}'", pathText);
    auto& collection = static_cast<Core::IOne2ManyAssocAttr&>(*attr);

    // Every object is read and checked before the collection changes.
    std::vector<Core::IBizObjPtr> objects;
    try {
        Reader reader(file);
        int n = 0;
        for (const auto& [tag, element] : *root)
            if (tag == kObject)
                objects.push_back(
                    reader.ReadObject(element, collection.GetAssocInfo().GetTargetClassInfo(), std::to_string(++n)));
    } catch (const ContentError& e) {
        messages.push_back(e.text);
        return false;
    }

    // The rules of the objects' classes (a name that may not be empty, a
    // template's name that is taken), and those of the objects they own,
    // refuse the whole file before anything is stored.
    std::vector<std::string> refusals;
    for (const Core::IBizObjPtr& obj : objects)
        CheckObject(*obj, refusals);
    if (!refusals.empty()) {
        messages.push_back(fmt::format("Can't import from '{}' - {}", file, refusals.front()));
        return false;
    }

    // The file goes in whole or not at all: when the store refuses one
    // object, the ones stored before it are deleted again and none stays in
    // the collection.
    target->SetMode(Core::bomEdit);
    std::vector<Core::IBizObjPtr> added;
    std::vector<Core::IBizObjPtr> stored;
    std::string refused;
    for (const Core::IBizObjPtr& obj : objects) {
        collection.AddObject(obj);
        added.push_back(obj);
        obj->SetMode(Core::bomWork);
        Core::Persistent::IMapper* mapper = obj->GetClassInfo().GetMapper();
        if (!mapper)
            continue;
        bool saved = false;
        try {
            saved = mapper->Save(obj);
        } catch (const std::exception& e) {
            refused = WithoutSource(e.what());
        }
        if (!saved) {
            if (refused.empty())
                refused = "the store refused it";
            refused = fmt::format("object {}: {}", added.size(), refused);
            break;
        }
        stored.push_back(obj);
    }
    if (!refused.empty()) {
        for (const Core::IBizObjPtr& obj : stored)
            Core::Persistent::DeleteObject(obj);
        for (const Core::IBizObjPtr& obj : added)
            collection.Erase(obj);
    }
    target->SetMode(Core::bomWork);
    if (!refused.empty()) {
        messages.push_back(fmt::format("Can't import from '{}' - {}; nothing was imported", file, refused));
        return false;
    }
    messages.push_back(fmt::format("{} objects have successfully imported from file '{}'.", objects.size(), file));
    return true;
}

void ImportExportPrc::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, IsImport);
    COLVANE_ATTR(d, Import2AttrPath);
}

void ImportExportPrc::CheckInit()
{
    if (IsImport.Get() && Import2AttrPath.IsEmpty())
        QV_THROW("Object '{}', Process '{}' - attribute 'Import2AttrPath' not set", GetObjectClassName(), Name.Get());
}

bool ImportExportPrc::IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>& selection)
{
    return IsImport.Get() || !selection.empty();
}

Core::IBizObjPtr ImportExportPrc::GetTargetObject(Core::ProcessCall&)
{
    auto mgr = ImportExportMgr::Create();
    mgr->SetProcess(std::static_pointer_cast<ImportExportPrc>(shared_from_this()));
    return mgr;
}

std::shared_ptr<Core::VisualAction> ImportExportPrc::CreateVisualAction()
{
    auto action = Core::MakeVisualAction("ShowFormAction");
    action->GetAttr("ShowResult").SetBool(true);
    return action;
}

bool ImportExportPrc::Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages)
{
    auto* mgr = dynamic_cast<ImportExportMgr*>(obj.get());
    if (!mgr)
        QV_THROW("ImportExportPrc run on '{}'", obj ? obj->GetClassName() : std::string("nothing"));
    return mgr->Run(call, messages);
}

}  // namespace Visual
