#include "Colvane/DragDrop/DataObject.h"

#include <gtest/gtest.h>

namespace {

using namespace Visual;

TEST(DropSource, EscapeCancelsAndReleasingBothButtonsDrops)
{
    DropSource source;
    EXPECT_EQ(source.QueryContinueDrag(true, kLeftButton), Drop::Cancel);
    EXPECT_EQ(source.QueryContinueDrag(false, kLeftButton), Drop::Ok);
    EXPECT_EQ(source.QueryContinueDrag(false, kRightButton), Drop::Ok);  // left released, right still held
    EXPECT_EQ(source.QueryContinueDrag(false, 0), Drop::DoDrop);
    EXPECT_EQ(source.GiveFeedback(1), Drop::DefaultCursors);
}

TEST(DataObject, AnswersByMediumAspectAndFormat)
{
    DragDropPair pair;
    DataObject& data = *pair.data;
    FormatEtc request = TextFormat();
    StgMedium medium;
    EXPECT_EQ(data.GetData(&request, &medium), Drop::BadFormat);
    EXPECT_EQ(data.QueryGetData(&request), Drop::BadMedium);
    EXPECT_EQ(data.GetData(nullptr, &medium), Drop::InvalidArg);

    data.AddFormat(TextFormat(), TextMedium("<DragData/>"));
    ASSERT_EQ(data.GetData(&request, &medium), Drop::Ok);
    EXPECT_EQ(medium.kind, Medium::Memory);
    EXPECT_EQ(*medium.data, "<DragData/>");
    EXPECT_EQ(data.QueryGetData(&request), Drop::Ok);

    FormatEtc otherAspect = request;
    otherAspect.aspect = 2;
    EXPECT_EQ(data.GetData(&otherAspect, &medium), Drop::BadFormat);
    EXPECT_EQ(medium.kind, Medium::None);  // cleared
    EXPECT_EQ(data.QueryGetData(&otherAspect), Drop::BadAspect);

    // Set data is accepted and kept nowhere.
    FormatEtc text8{1, nullptr, kAspectContent, -1, Medium::Memory};
    StgMedium m8 = TextMedium("x");
    EXPECT_EQ(data.SetData(&text8, &m8, true), Drop::Ok);
    EXPECT_EQ(data.GetData(&text8, &medium), Drop::BadFormat);
    EXPECT_EQ(data.SetData(nullptr, &m8, true), Drop::InvalidArg);

    FormatEtc canonical;
    EXPECT_EQ(data.GetCanonicalFormatEtc(&request, &canonical), Drop::SameFormat);
    EXPECT_EQ(data.GetCanonicalFormatEtc(&request, nullptr), Drop::InvalidArg);
    EXPECT_EQ(data.DAdvise(), Drop::AdviseNotSupported);
    EXPECT_EQ(data.DUnadvise(), Drop::NotImplemented);
    EXPECT_EQ(data.GetDataHere(&request, &medium), Drop::NotImplemented);
}

TEST(DataObject, TheLastEntryDecidesAFailedQuery)
{
    DataObject data(nullptr);
    data.AddFormat({1, nullptr, kAspectContent, -1, Medium::Memory}, TextMedium("a"));
    data.AddFormat({kUnicodeText, nullptr, kAspectContent, -1, Medium::Stream}, {});
    FormatEtc request = TextFormat();  // memory, Unicode text
    EXPECT_EQ(data.QueryGetData(&request), Drop::BadMedium);
    data.Clear();
    data.AddFormat({kUnicodeText, nullptr, kAspectContent, -1, Medium::Stream}, {});
    data.AddFormat({1, nullptr, kAspectContent, -1, Medium::Memory}, TextMedium("a"));
    EXPECT_EQ(data.QueryGetData(&request), Drop::BadClipFormat);
}

TEST(EnumFormatEtc, StepsSkipsAndClones)
{
    DataObject data(nullptr);
    data.AddFormat(TextFormat(), TextMedium("a"));
    data.AddFormat({1, nullptr, kAspectContent, -1, Medium::Memory}, TextMedium("b"));
    std::shared_ptr<EnumFormatEtc> e;
    EXPECT_EQ(data.EnumFormats(kDirectionSet, &e), Drop::NotImplemented);
    EXPECT_FALSE(e);
    EXPECT_EQ(data.EnumFormats(kDirectionGet, nullptr), Drop::Pointer);
    ASSERT_EQ(data.EnumFormats(kDirectionGet, &e), Drop::Ok);

    FormatEtc out[2];
    EXPECT_EQ(e->Next(2, out, nullptr), Drop::False);  // no count out while asking for 2
    EXPECT_EQ(e->Position(), 0u);
    std::uint32_t fetched = 9;
    EXPECT_EQ(e->Next(1, out, &fetched), Drop::Ok);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(out[0].format, kUnicodeText);
    std::shared_ptr<EnumFormatEtc> clone;
    EXPECT_EQ(e->Clone(&clone), Drop::Ok);
    EXPECT_EQ(clone->Position(), 1u);
    EXPECT_EQ(e->Next(2, out, &fetched), Drop::False);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(e->Reset(), Drop::Ok);
    EXPECT_EQ(e->Skip(2), Drop::Ok);
    EXPECT_EQ(e->Position(), 2u);
    EXPECT_EQ(e->Skip(1), Drop::False);
    EXPECT_EQ(e->Position(), 2u);
    EXPECT_EQ(e->Clone(nullptr), Drop::Pointer);
}

}  // namespace
