#include "Colvane/DragDrop/DataObject.h"

namespace Visual {

DropResult EnumFormatEtc::Next(std::uint32_t count, FormatEtc* out, std::uint32_t* fetched)
{
    if (fetched)
        *fetched = 0;
    if (count == 0 || !out || position_ >= formats_.size() || (!fetched && count != 1))
        return Drop::False;
    std::uint32_t copied = 0;
    while (copied < count && position_ < formats_.size())
        out[copied++] = formats_[position_++];
    if (fetched)
        *fetched = copied;
    return copied == count ? Drop::Ok : Drop::False;
}

DropResult EnumFormatEtc::Skip(std::uint32_t n)
{
    if (formats_.size() - position_ < n)
        return Drop::False;
    position_ += n;
    return Drop::Ok;
}

DropResult EnumFormatEtc::Reset()
{
    position_ = 0;
    return Drop::Ok;
}

DropResult EnumFormatEtc::Clone(std::shared_ptr<EnumFormatEtc>* out) const
{
    if (!out)
        return Drop::Pointer;
    *out = std::make_shared<EnumFormatEtc>(formats_, position_);
    return Drop::Ok;
}

DropResult DropSource::QueryContinueDrag(bool escapePressed, std::uint32_t keyState) const
{
    if (escapePressed)
        return Drop::Cancel;
    if (keyState & (kLeftButton | kRightButton))
        return Drop::Ok;
    return Drop::DoDrop;
}

void DataObject::AddFormat(const FormatEtc& format, StgMedium medium)
{
    formats_.push_back(format);
    media_.push_back(std::move(medium));
}

void DataObject::Clear()
{
    formats_.clear();
    media_.clear();
}

DropResult DataObject::GetData(const FormatEtc* format, StgMedium* medium) const
{
    if (!format || !medium)
        return Drop::InvalidArg;
    *medium = StgMedium{};
    if (formats_.empty())
        return Drop::BadFormat;
    for (std::size_t i = 0; i < formats_.size(); ++i) {
        const FormatEtc& f = formats_[i];
        if (!(format->media & f.media) || format->aspect != f.aspect || format->format != f.format)
            continue;
        const StgMedium& stored = media_[i];
        medium->kind = stored.kind;
        switch (stored.kind) {
        case Medium::Memory:
        case Medium::File:
        case Medium::Gdi:
        case Medium::MetafilePict:
        case Medium::EnhMetafile:
            if (stored.data)
                medium->data = std::make_shared<const std::string>(*stored.data);
            break;
        case Medium::Stream:
        case Medium::Storage: medium->object = stored.object; break;
        default: break;
        }
        medium->releaseObject = stored.releaseObject;
        return Drop::Ok;
    }
    return Drop::BadFormat;
}

DropResult DataObject::QueryGetData(const FormatEtc* format) const
{
    if (!format)
        return Drop::InvalidArg;
    if (!(format->aspect & kAspectContent))
        return Drop::BadAspect;
    if (formats_.empty())
        return Drop::BadMedium;
    DropResult result = Drop::BadMedium;
    for (const FormatEtc& f : formats_) {
        result = Drop::BadMedium;
        if (format->media & f.media) {
            if (format->format == f.format)
                return Drop::Ok;
            result = Drop::BadClipFormat;
        }
    }
    return result;
}

DropResult DataObject::GetCanonicalFormatEtc(const FormatEtc*, FormatEtc* out) const
{
    return out ? Drop::SameFormat : Drop::InvalidArg;
}

DropResult DataObject::SetData(const FormatEtc* format, const StgMedium* medium, bool)
{
    return format && medium ? Drop::Ok : Drop::InvalidArg;
}

DropResult DataObject::EnumFormats(int direction, std::shared_ptr<EnumFormatEtc>* out) const
{
    if (!out)
        return Drop::Pointer;
    if (direction != kDirectionGet) {
        out->reset();
        return Drop::NotImplemented;
    }
    *out = std::make_shared<EnumFormatEtc>(formats_);
    return Drop::Ok;
}

FormatEtc TextFormat()
{
    return {kUnicodeText, nullptr, kAspectContent, -1, Medium::Memory};
}

StgMedium TextMedium(const std::string& utf8)
{
    StgMedium m;
    m.kind = Medium::Memory;
    m.data = std::make_shared<const std::string>(utf8);
    return m;
}

}  // namespace Visual
