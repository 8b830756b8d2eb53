#pragma once

#include "Toolkits/Framework/Core/ByteArrayProperty.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/DataItems/SearchData.h"
#include "Toolkits/Framework/MediaData/DataRecordCodec.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace NmDataRecordTest
{
using bytes_t = std::vector<uint8_t>;

// The reference records that testdata/DataRecord/make_records.py lays out with Python's struct
// module, by file name, generated once per test executable.
inline const std::map<std::string, bytes_t>& GoldenFiles()
{
    static const std::map<std::string, bytes_t> files = []
    {
        NmTestSupport::CmTempDirectory directory;
        const std::string script = (NmTestSupport::SourceDirectory() / "testdata/DataRecord/make_records.py").string();
        const std::string command = NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(script) + " " +
                                    NmTestSupport::ShellQuoted(directory.Path().string());
        int status = -1;
        NmTestSupport::ReferenceOutput(command, {{script}, {directory.Path().string()}}, &status);
        EXPECT_EQ(status, 0) << command;
        std::map<std::string, bytes_t> read;
        for (const auto& entry : std::filesystem::directory_iterator(directory.Path()))
        {
            std::ifstream in(entry.path(), std::ios::binary);
            read[entry.path().filename().string()] = bytes_t(std::istreambuf_iterator<char>(in), {});
        }
        EXPECT_FALSE(read.empty()) << command;
        return read;
    }();
    return files;
}

inline const bytes_t& Golden(const std::string& file)
{
    return GoldenFiles().at(file);
}

inline std::string GoldenText(const std::string& file)
{
    const bytes_t& bytes = Golden(file);
    return std::string(bytes.begin(), bytes.end());
}

constexpr int64_t kT1 = 1700000000123;
constexpr int64_t kT2 = 1700000000456;
inline const std::string kEventText = "<event id=\"7\"/>";
inline const std::string kSearchText = "found in camera 3";
inline const bytes_t kSearchData = {1, 2, 3, 4, 5};
inline const std::string kReport =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><livepackage><status><statustime>1700000000123</statustime>"
    "<statusitem id=\"1\" value=\"1\"/><statusitem id=\"100\" value=\"0\"/></status></livepackage>";

// One property of every wire type, as the reference script holds them.
inline std::unique_ptr<NmToolkit::CmPropertySet> AllProperties()
{
    using namespace NmToolkit;
    auto set = std::make_unique<CmPropertySet>();
    set->SetProperty("Has_Motion", new CmBooleanProperty(true));
    set->SetProperty("Blob", new CmByteArrayProperty(bytes_t{0x00, 0x01, 0xFF}));
    set->SetProperty("Level", new CmDoubleProperty(0.25));
    set->SetProperty("Count", new CmInt32Property(-5));
    set->SetProperty("Big", new CmInt64Property(-(int64_t{1} << 40)));
    set->SetProperty("Name", new CmStringProperty("Kamera \xC3\xA9"));
    set->SetProperty("Time", new CmUTCTimeProperty(kT1));
    return set;
}

// Their names, and one the items do not have.
inline const std::set<std::string> kAllNames = {"Has_Motion", "Blob", "Level", "Count",
                                                "Big",        "Name", "Time",  "Missing"};

// The record of `data`, checked against GetSerializedSize; empty when it cannot be encoded.
inline bytes_t Encode(const NmToolkit::ImData& data, const std::set<std::string>& names)
{
    const uint64_t size = NmToolkit::GetSerializedSize(data, names);
    bytes_t record(size);
    uint8_t* cursor = record.data();
    const bool written = NmToolkit::SerializeData(data, names, cursor);
    EXPECT_EQ(size != 0, written);
    EXPECT_EQ(size, static_cast<uint64_t>(cursor - record.data()));
    return record;
}

// Decodes `record` from a heap copy of exactly its size, so a read past it is a fault the
// address sanitizer reports. Null when the decoder refuses it; then neither the out item nor the
// cursor may have moved. A decoded record must have been read to its end (or `length`), and the
// item held before deleted (the leak checker sees it otherwise).
inline std::unique_ptr<NmToolkit::ImData> Decode(const bytes_t& record, uint64_t length = ~uint64_t{0})
{
    const auto copy = std::make_unique<uint8_t[]>(record.size());
    std::copy(record.begin(), record.end(), copy.get());
    const uint8_t* cursor = copy.get();
    auto held = std::make_unique<NmToolkit::CmSearchData>(NmTimeStamp::CmTimeStamp(), NmTimeStamp::CmTimeStamp(),
                                                          "held before", nullptr, nullptr);
    NmToolkit::ImData* data = held.get();
    if (!NmToolkit::DeserializeData(cursor, record.size(), data))
    {
        EXPECT_EQ(copy.get(), cursor);
        EXPECT_EQ(held.get(), data);
        return nullptr;
    }
    // The decoder deleted it.
    EXPECT_NE(held.release(), data);
    EXPECT_EQ(length == ~uint64_t{0} ? record.size() : length, static_cast<uint64_t>(cursor - copy.get()));
    return std::unique_ptr<NmToolkit::ImData>(data);
}
} // namespace NmDataRecordTest
