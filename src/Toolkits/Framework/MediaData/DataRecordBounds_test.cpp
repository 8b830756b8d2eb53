#include "Toolkits/Framework/Core/DataProperty.h"
#include "Toolkits/Framework/Core/LiveDataQueueTestSupport.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/MediaData_NEW.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"
#include "Toolkits/Framework/DataItems/SequenceInfoData.h"
#include "Toolkits/Framework/MediaData/DataRecordTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace NmToolkit;
using namespace NmDataRecordTest;
using NmTimeStamp::CmTimeStamp;

bool IsRecord(const std::string& file)
{
    return file.size() > 4 && file.compare(file.size() - 4, 4, ".bin") == 0;
}

// A record cut short anywhere, down to no byte at all, runs past its chunk: the decoder must
// refuse it without reading past the bytes it was given (Decode hands it an exactly sized heap
// copy, which the address sanitizer guards). Trailing bytes are not part of a record, so only
// that reference is left out.
TEST(DataRecordDecoder, EveryRecordCutShortGivesFalse)
{
    size_t records = 0;
    for (const auto& [file, record] : GoldenFiles())
    {
        if (!IsRecord(file) || file == "decoder_trailing_bytes.bin")
            continue;
        ++records;
        for (size_t length = 0; length < record.size(); ++length)
        {
            const bytes_t cut(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_EQ(nullptr, Decode(cut)) << file << " cut to " << length << " bytes";
        }
    }
    EXPECT_GE(records, 40u);
}

class CmPlainVector : public ImMediaDataVector
{
public:
    int64_t GetBeginTimeStamp() const override { return 0; }
    int64_t GetEndTimeStamp() const override { return 0; }
    uint64_t GetDataSize() const override { return 0; }
    const uint8_t* GetDataPointer() const override { return nullptr; }
    ImProperty* GetProperty(const std::string&) const override { return nullptr; }
    ImData* Clone() const override { return new CmPlainVector; }
    uint64_t GetMediaBodySize() const override { return 0; }
    const uint8_t* GetMediaBodyPointer() const override { return nullptr; }
    std::vector<ImMediaData*> GetMediaData() const override { return {}; }
};

std::unique_ptr<ImData> MediaWith(CmPropertySet* set)
{
    return std::make_unique<CmMediaData_NEW>(CmMediaData_NEW::property_set_ptr_t(set));
}

std::unique_ptr<ImData> MediaWith(const std::string& name, ImProperty* property)
{
    auto* set = new CmPropertySet;
    set->SetProperty(name, property);
    return MediaWith(set);
}

std::unique_ptr<ImData> MediaWithBooleans(size_t count)
{
    auto* set = new CmPropertySet;
    for (size_t index = 0; index < count; ++index)
        set->SetProperty(std::to_string(index), new CmBooleanProperty(true));
    return MediaWith(set);
}

std::set<std::string> Numbers(size_t count)
{
    std::set<std::string> names;
    for (size_t index = 0; index < count; ++index)
        names.insert(std::to_string(index));
    return names;
}

// Items and selections that have no record: size 0, and no write, the cursor left alone.
TEST(DataRecordEncoder, ItemsWithoutARecordAreRefused)
{
    const std::string longName(65536, 'n');
    const struct
    {
        const char* what;
        std::function<std::unique_ptr<ImData>()> make;
        std::set<std::string> names;
    } cases[] = {
        {"image",
         [] {
             return std::make_unique<NmToolkitTest::CmNumberedImage>(1, bytes_t{1, 2, 3});
         },
         {}},
        {"media data vector", [] { return std::make_unique<CmPlainVector>(); }, {}},
        {"out-of-band item", [] { return std::make_unique<NmToolkitTest::CmNumberedOutOfBand>(1); }, {}},
        {"sequence",
         [] {
             return std::make_unique<CmSequenceInfoData>(CmTimeStamp(), CmTimeStamp(), NmTimeStamp::CmTimeSlice(),
                                                         nullptr);
         },
         {}},
        {"data property",
         [] { return MediaWith("Nested", new CmDataProperty(new CmSearchData({}, {}, "", nullptr, nullptr))); },
         {"Nested"}},
        // Its string face only reports that reading it so is obsolete, by throwing.
        {"privacy mask", [] { return MediaWith("Privacy_Mask", new CmPrivacyMaskProperty()); }, {"Privacy_Mask"}},
        {"name beyond 65535 bytes",
         [longName] { return MediaWith(longName, new CmBooleanProperty(true)); },
         {longName}},
        {"65536 properties", [] { return MediaWithBooleans(65536); }, Numbers(65536)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto data = c.make();
        EXPECT_EQ(0u, GetSerializedSize(*data, c.names));
        bytes_t buffer(16, 0xAA);
        uint8_t* cursor = buffer.data();
        EXPECT_FALSE(SerializeData(*data, c.names, cursor));
        EXPECT_EQ(buffer.data(), cursor);
        cursor = buffer.data();
        EXPECT_FALSE(WriteDataChunk(*data, c.names, 0, cursor));
    }
    // Kinds without a record do not matter while they are not selected.
    EXPECT_NE(0u, GetSerializedSize(*MediaWith("Privacy_Mask", new CmPrivacyMaskProperty()), {"Other"}));
}

// The largest name and the most properties that the 2-byte fields can describe still travel.
TEST(DataRecordCodec, LargestNameAndPropertyCountTravel)
{
    const std::string longName(65535, 'n');
    const auto named = MediaWith(longName, new CmInt64Property(42));
    const bytes_t record = Encode(*named, {longName});
    EXPECT_EQ(3u + 3 + 65535 + 8 + 8, record.size());
    const auto decoded = Decode(record);
    ASSERT_NE(nullptr, decoded);
    EXPECT_EQ(42, dynamic_cast<const ImInt64Property&>(*decoded->GetProperty(longName)).GetValue());

    const std::set<std::string> names = Numbers(65535);
    const bytes_t many = Encode(*MediaWithBooleans(65535), names);
    ASSERT_FALSE(many.empty());
    EXPECT_EQ(0xFF, many[1]);
    EXPECT_EQ(0xFF, many[2]);
    const auto decodedMany = Decode(many);
    ASSERT_NE(nullptr, decodedMany);
    EXPECT_EQ(many, Encode(*decodedMany, names));
}
} // namespace
