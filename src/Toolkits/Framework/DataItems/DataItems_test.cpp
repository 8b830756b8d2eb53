#include "MediaProcessing/Utilities/MotionDetection/MotionLevelGridTestSupport.h"
#include "Primitives/Common/GenericError.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/DataItems/ExportPropertySet.h"
#include "Toolkits/Framework/DataItems/MotionLevelGridData.h"
#include "Toolkits/Framework/DataItems/SearchData.h"
#include "Toolkits/Framework/DataItems/SequenceInfoData.h"
#include "Toolkits/Framework/DataItems/ToolkitExportData.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace NmToolkit;
using NmMediaProcessing::NmMotionDetectionTest::SerializedGrids;
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;

CmTimeStamp At(int32_t hour, int32_t minute)
{
    return CmTimeStamp(2024, 3, 1, hour, minute, 0, 0, true);
}

std::string TextOf(const ImData& data, const std::string& name)
{
    return dynamic_cast<const ImStringProperty&>(*data.GetProperty(name)).GetValue();
}

template <class Set = CmPropertySet> Set* SetWith(const std::string& name, const std::string& text)
{
    auto* set = new Set;
    set->SetProperty(name, new CmStringProperty(text));
    return set;
}

// Holds its entries but admits none of them.
class CmAdmitsNothing : public CmPropertySet
{
public:
    bool HasProperty(const std::string&) const override { return false; }
};

TEST(ToolkitExportData, CarriesOnlyItsProperties)
{
    const CmToolkitExportData data(SetWith<CmExportPropertySet>(NmPropertyName::ExportedSignatures, "signed"));
    EXPECT_EQ(0, data.GetBeginTimeStamp());
    EXPECT_EQ(0, data.GetEndTimeStamp());
    for (const auto& [method, call] :
         std::initializer_list<std::pair<std::string, std::function<void()>>>{
             {"GetDataSize", [&] { data.GetDataSize(); }}, {"GetDataPointer", [&] { data.GetDataPointer(); }}})
    {
        try
        {
            call();
            ADD_FAILURE() << method << " answered";
        }
        catch (const CmNotSupportedError<0>& e)
        {
            EXPECT_EQ("Method '" + method + "' is not implemented!", e.GetMessage());
        }
    }
    std::unique_ptr<ImData> clone(data.Clone());
    ASSERT_NE(nullptr, dynamic_cast<CmToolkitExportData*>(clone.get()));
    EXPECT_NE(data.GetProperty(NmPropertyName::ExportedSignatures),
              clone->GetProperty(NmPropertyName::ExportedSignatures));
    EXPECT_EQ("signed", TextOf(*clone, NmPropertyName::ExportedSignatures));

    const CmToolkitExportData bare(nullptr);
    EXPECT_EQ(nullptr, std::unique_ptr<ImData>(bare.Clone())->GetProperty(NmPropertyName::ExportedSignatures));
}

TEST(ExportPropertySet, ReplacesEntriesAndClonesThem)
{
    CmExportPropertySet set;
    set.SetProperty("a", new CmStringProperty("first"));
    set.SetProperty("a", new CmStringProperty("second"));
    set.SetProperty("b", new CmInt32Property(2));
    EXPECT_EQ("second", dynamic_cast<const ImStringProperty&>(*set.GetProperty("a")).GetValue());
    EXPECT_FALSE(set.HasProperty("c"));
    EXPECT_EQ(nullptr, set.GetProperty("c"));
    EXPECT_THROW(set.SetProperty("c", nullptr), CmInvalidArgumentError<2>);

    std::unique_ptr<ImPropertySet> clone(set.Clone());
    ASSERT_NE(nullptr, dynamic_cast<CmExportPropertySet*>(clone.get()));
    EXPECT_NE(set.GetProperty("a"), clone->GetProperty("a"));
    EXPECT_EQ("second", dynamic_cast<const ImStringProperty&>(*clone->GetProperty("a")).GetValue());
    EXPECT_EQ(2, dynamic_cast<const ImInt32Property&>(*clone->GetProperty("b")).GetValue());
}

TEST(SearchData, BlockTextAndPropertiesAreCopiedByClones)
{
    const std::vector<uint8_t> bytes{1, 2, 3, 0, 255};
    const CmSearchData data(At(10, 0), At(10, 5), "found", new std::vector<uint8_t>(bytes), SetWith("k", "v"));
    EXPECT_EQ(At(10, 0).GetMilliseconds(), data.GetBeginTimeStamp());
    EXPECT_EQ(At(10, 5).GetMilliseconds(), data.GetEndTimeStamp());
    EXPECT_EQ("found", data.GetText());
    ASSERT_EQ(bytes.size(), data.GetDataSize());
    EXPECT_EQ(bytes, std::vector<uint8_t>(data.GetDataPointer(), data.GetDataPointer() + data.GetDataSize()));

    std::unique_ptr<ImData> clone(data.Clone());
    const auto& search = dynamic_cast<const CmSearchData&>(*clone);
    EXPECT_NE(data.GetDataPointer(), search.GetDataPointer());
    EXPECT_EQ(bytes, std::vector<uint8_t>(search.GetDataPointer(), search.GetDataPointer() + search.GetDataSize()));
    EXPECT_EQ("found", search.GetText());
    EXPECT_EQ(data.GetEndTimeStamp(), search.GetEndTimeStamp());
    EXPECT_NE(data.GetProperty("k"), search.GetProperty("k"));
    EXPECT_EQ("v", TextOf(search, "k"));

    const CmSearchData bare(At(10, 0), At(10, 0), "", nullptr, nullptr);
    std::unique_ptr<ImData> bareClone(bare.Clone());
    for (const ImData* item : std::initializer_list<const ImData*>{&bare, bareClone.get()})
    {
        EXPECT_EQ(0u, item->GetDataSize());
        EXPECT_EQ(nullptr, item->GetDataPointer());
        EXPECT_EQ(nullptr, item->GetProperty("k"));
    }
}

TEST(SequenceInfoData, GivesItsOwnTimeAndTheSequenceBounds)
{
    const CmSequenceInfoData data(At(10, 2), At(10, 2), CmTimeSlice(At(10, 0), At(10, 5)), SetWith("k", "v"));
    std::unique_ptr<ImData> clone(data.Clone());
    for (const ImData* item : std::initializer_list<const ImData*>{&data, clone.get()})
    {
        const auto& sequence = dynamic_cast<const ImSequenceInfoData&>(*item);
        EXPECT_EQ(At(10, 2).GetMilliseconds(), sequence.GetBeginTimeStamp());
        EXPECT_EQ(At(10, 2).GetMilliseconds(), sequence.GetEndTimeStamp());
        EXPECT_EQ(At(10, 0).GetMilliseconds(), sequence.GetSequenceBeginTimeStamp());
        EXPECT_EQ(At(10, 5).GetMilliseconds(), sequence.GetSequenceEndTimeStamp());
        EXPECT_EQ(0u, sequence.GetDataSize());
        EXPECT_EQ(nullptr, sequence.GetDataPointer());
        EXPECT_EQ("v", TextOf(sequence, "k"));
    }
    EXPECT_NE(data.GetProperty("k"), clone->GetProperty("k"));
}

// Sequence and grid items give only what their set admits to holding.
TEST(SequenceInfoData, PropertiesAreThoseTheSetAdmits)
{
    const CmSequenceInfoData sequence(At(10, 2), At(10, 2), CmTimeSlice(), SetWith<CmAdmitsNothing>("k", "v"));
    const CmMotionLevelGridData grid(nullptr, 0, At(10, 2), At(10, 2), SetWith<CmAdmitsNothing>("k", "v"));
    const CmSequenceInfoData withoutSet(At(10, 2), At(10, 2), CmTimeSlice(), nullptr);
    for (const ImData* item : std::initializer_list<const ImData*>{&sequence, &grid, &withoutSet})
        EXPECT_EQ(nullptr, item->GetProperty("k"));
}

// The grid is the object's own copy: the caller's buffer may go at once.
TEST(MotionLevelGridData, ReadsItsOwnCopyOfTheGrid)
{
    for (const char* file : {"two_byte.ulm", "four_byte.zlm"})
    {
        SCOPED_TRACE(file);
        const auto& expected = SerializedGrids().at(file);
        auto bytes = std::make_unique<std::vector<uint8_t>>(expected.m_bytes);
        const CmMotionLevelGridData data(bytes->data(), bytes->size(), At(10, 0), At(10, 1), SetWith("k", "v"));
        bytes.reset();
        std::unique_ptr<ImData> clone(data.Clone());
        for (const ImData* item : std::initializer_list<const ImData*>{&data, clone.get()})
        {
            const auto& grid = dynamic_cast<const ImMotionLevelGridData&>(*item);
            EXPECT_EQ(expected.m_expected.m_columns, grid.GetGridColumnCount());
            EXPECT_EQ(expected.m_expected.m_rows, grid.GetGridRowCount());
            EXPECT_EQ(expected.m_expected.m_width, grid.GetImageWidth());
            EXPECT_EQ(expected.m_expected.m_height, grid.GetImageHeight());
            EXPECT_EQ(expected.m_expected.m_sensitivity, grid.GetSensitivity());
            EXPECT_EQ(expected.m_expected.m_cells, grid.GetCells());
            EXPECT_EQ(expected.m_bytes,
                      std::vector<uint8_t>(grid.GetDataPointer(), grid.GetDataPointer() + grid.GetDataSize()));
            EXPECT_EQ(At(10, 0).GetMilliseconds(), grid.GetBeginTimeStamp());
            EXPECT_EQ(At(10, 1).GetMilliseconds(), grid.GetEndTimeStamp());
            EXPECT_EQ("v", TextOf(grid, "k"));
        }
        EXPECT_NE(data.GetDataPointer(), clone->GetDataPointer());
    }
}

TEST(MotionLevelGridData, MalformedGridThrowsFromEveryAccessorEveryTime)
{
    const auto& malformed = SerializedGrids().at("illegal_encoding.ulm");
    const CmMotionLevelGridData data(malformed.m_bytes.data(), malformed.m_bytes.size(), At(10, 0), At(10, 1), nullptr);
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_THROW(data.GetGridColumnCount(), NmError::CmIntegrityError);
        EXPECT_THROW(data.GetGridRowCount(), NmError::CmIntegrityError);
        EXPECT_THROW(data.GetImageWidth(), NmError::CmIntegrityError);
        EXPECT_THROW(data.GetImageHeight(), NmError::CmIntegrityError);
        EXPECT_THROW(data.GetSensitivity(), NmError::CmIntegrityError);
        EXPECT_THROW(data.GetCells(), NmError::CmIntegrityError);
    }
    EXPECT_EQ(malformed.m_bytes.size(), data.GetDataSize());
}
} // namespace
