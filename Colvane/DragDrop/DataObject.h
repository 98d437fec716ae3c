#pragma once
// The data object and drop source of a drag between windows, with the
// semantics of the system's drag-and-drop objects: a list of formats with the
// media that hold their data, answered by format, aspect and medium kind. The
// objects are shared-owned; the media they hold are released with them.
// UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Visual {

using DropResult = std::int32_t;

namespace Drop {
inline constexpr DropResult Ok = 0;
inline constexpr DropResult False = 1;
inline constexpr DropResult NotImplemented = static_cast<DropResult>(0x80004001u);
inline constexpr DropResult Pointer = static_cast<DropResult>(0x80004003u);
inline constexpr DropResult InvalidArg = static_cast<DropResult>(0x80070057u);
inline constexpr DropResult BadFormat = static_cast<DropResult>(0x80040064u);  // DV_E_FORMATETC
inline constexpr DropResult BadMedium = static_cast<DropResult>(0x80040069u);  // DV_E_TYMED
inline constexpr DropResult BadClipFormat = static_cast<DropResult>(0x8004006Au);  // DV_E_CLIPFORMAT
inline constexpr DropResult BadAspect = static_cast<DropResult>(0x8004006Bu);  // DV_E_DVASPECT
inline constexpr DropResult SameFormat = 0x00040130;  // DATA_S_SAMEFORMATETC
inline constexpr DropResult AdviseNotSupported = static_cast<DropResult>(0x80040003u);
inline constexpr DropResult DoDrop = 0x00040100;  // DRAGDROP_S_DROP
inline constexpr DropResult Cancel = 0x00040101;  // DRAGDROP_S_CANCEL
inline constexpr DropResult DefaultCursors = 0x00040102;  // DRAGDROP_S_USEDEFAULTCURSORS
}  // namespace Drop

// Medium kinds (bits).
namespace Medium {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t Memory = 1;  // HGLOBAL
inline constexpr std::uint32_t File = 2;
inline constexpr std::uint32_t Stream = 4;
inline constexpr std::uint32_t Storage = 8;
inline constexpr std::uint32_t Gdi = 16;
inline constexpr std::uint32_t MetafilePict = 32;
inline constexpr std::uint32_t EnhMetafile = 64;
}  // namespace Medium

inline constexpr std::uint16_t kUnicodeText = 13;  // CF_UNICODETEXT
inline constexpr std::uint32_t kAspectContent = 1;  // DVASPECT_CONTENT
inline constexpr std::uint32_t kLeftButton = 1;  // MK_LBUTTON
inline constexpr std::uint32_t kRightButton = 2;  // MK_RBUTTON
inline constexpr int kDirectionGet = 1;
inline constexpr int kDirectionSet = 2;

struct FormatEtc {
    std::uint16_t format = 0;  // clipboard format
    const void* targetDevice = nullptr;  // copied as a pointer, never duplicated
    std::uint32_t aspect = kAspectContent;
    std::int32_t index = -1;
    std::uint32_t media = Medium::None;  // medium kinds accepted or held
};

struct StgMedium {
    std::uint32_t kind = Medium::None;
    // Memory, file and picture media: the bytes, copied for every reader.
    std::shared_ptr<const std::string> data;
    // Streams and storages: the object itself, shared.
    std::shared_ptr<void> object;
    std::shared_ptr<void> releaseObject;
};

class EnumFormatEtc {
public:
    explicit EnumFormatEtc(std::vector<FormatEtc> formats, std::size_t position = 0)
        : formats_(std::move(formats)), position_(position)
    {}
    // Copies up to count entries into out; fetched (optional) gets the number.
    DropResult Next(std::uint32_t count, FormatEtc* out, std::uint32_t* fetched);
    DropResult Skip(std::uint32_t n);
    DropResult Reset();
    DropResult Clone(std::shared_ptr<EnumFormatEtc>* out) const;
    std::size_t Position() const { return position_; }

private:
    std::vector<FormatEtc> formats_;
    std::size_t position_ = 0;
};

class DropSource {
public:
    DropResult QueryContinueDrag(bool escapePressed, std::uint32_t keyState) const;
    DropResult GiveFeedback(std::uint32_t effect) const { return Drop::DefaultCursors; }
};

class DataObject {
public:
    explicit DataObject(const DropSource* source) : source_(source) {}
    void AddFormat(const FormatEtc& format, StgMedium medium);
    // Takes every format and medium out again.
    void Clear();
    DropResult GetData(const FormatEtc* format, StgMedium* medium) const;
    DropResult GetDataHere(const FormatEtc*, StgMedium*) const { return Drop::NotImplemented; }
    DropResult QueryGetData(const FormatEtc* format) const;
    DropResult GetCanonicalFormatEtc(const FormatEtc* in, FormatEtc* out) const;
    DropResult SetData(const FormatEtc* format, const StgMedium* medium, bool release);
    DropResult EnumFormats(int direction, std::shared_ptr<EnumFormatEtc>* out) const;
    DropResult DAdvise() const { return Drop::AdviseNotSupported; }
    DropResult DUnadvise() const { return Drop::NotImplemented; }
    DropResult EnumDAdvise() const { return Drop::AdviseNotSupported; }

    const DropSource* Source() const { return source_; }

private:
    const DropSource* source_;
    std::vector<FormatEtc> formats_;
    std::vector<StgMedium> media_;
};

// The drop source and data object every window keeps for its drags.
struct DragDropPair {
    std::shared_ptr<DropSource> source = std::make_shared<DropSource>();
    std::shared_ptr<DataObject> data = std::make_shared<DataObject>(source.get());
};

// The text of a drag as the one entry a window puts into its data object:
// Unicode text in memory, content aspect.
FormatEtc TextFormat();
StgMedium TextMedium(const std::string& utf8);

}  // namespace Visual
