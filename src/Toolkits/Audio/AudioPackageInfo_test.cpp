/*
 * Checks how CmAudioPackageInfo reads packets taken by name from the golden byte arrays: format,
 * payload bytes and time, skipping by milliseconds, and the error for packages that hold no audio.
 * Package wraps one packet as a media item and VectorOf wraps several as one vector. The tests run
 * tables of such packages through a fresh info object per row, with the row's label or packet name
 * in the failure output.
 */
#include "Toolkits/Audio/AudioPackageInfo.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GenericByteDataMultiPacket.h"
#include "Toolkits/Framework/Core/MediaDataTestSupport.h"
#include "Toolkits/Framework/MediaData/MediaDataVector_NEW.h"

#include <gtest/gtest.h>

namespace
{
using NmGenericByteDataTest::GoldenPacket;
using NmGenericByteDataTest::kT1;
using NmToolkit::CmAudioPackageInfo;
using NmToolkit::CmMediaDataVector_NEW;

// The audio bytes of these packets begin at this offset, so expected pointers and contents are
// computed as packet start plus 42.
constexpr uint64_t kHeader = 42;

std::shared_ptr<NmToolkit::ImData> Package(const std::string& name)
{
    return NmToolkitTest::MediaDataOver<NmGenericByteData::CmGenericByteData>(GoldenPacket(name));
}

std::shared_ptr<NmToolkit::ImData> VectorOf(const std::vector<std::string>& names)
{
    std::vector<CmMediaDataVector_NEW::element_ptr_t> elements;
    // release() ends the returned pointer's ownership, so from here on the item belongs to
    // whatever the vector element makes of it.
    for (const std::string& name : names)
        elements.emplace_back(
            NmToolkitTest::MediaDataOver<NmGenericByteData::CmGenericByteData>(GoldenPacket(name)).release());
    return std::make_shared<CmMediaDataVector_NEW>(CmMediaDataVector_NEW::property_set_ptr_t(), elements,
                                                   CmMediaDataVector_NEW::byte_data_ptr_t(), true,
                                                   NmTimeStamp::CmTimeStamp(), NmTimeStamp::CmTimeStamp());
}

// An item without media, as a source could hand one in place of audio.
class CmPlainData : public NmToolkit::ImData
{
public:
    int64_t GetBeginTimeStamp() const override { return 0; }
    int64_t GetEndTimeStamp() const override { return 0; }
    // Size and bytes are those of a real audio packet, so when this item is refused, its contents
    // cannot be the reason.
    uint64_t GetDataSize() const override { return GoldenPacket("audio").size(); }
    const uint8_t* GetDataPointer() const override { return GoldenPacket("audio").data(); }
    NmToolkit::ImProperty* GetProperty(const std::string&) const override { return nullptr; }
    ImData* Clone() const override { return new CmPlainData; }
};

TEST(AudioPackageInfo, ReadsFormatBytesAndTimeOfEveryPackageShape)
{
    struct SmCase
    {
        const char* label;
        std::shared_ptr<NmToolkit::ImData> package;
        std::string codec;
        uint64_t channels, rate, bits, size;
    };
    // PCM worked out: 2 channels of 16 bits make 4 bytes a frame, so 3200 bytes are 800 frames, or
    // 100 ms at 8000 Hz. The vector row expects the numbers of audio_odd_rate, which differ from
    // those of the PCM element behind it in each column, so reading the wrong element would show.
    const SmCase cases[] = {
        {"audio packet", Package("audio"), "MPEG-4 AAC", 2, 48000, 16, 8},
        {"multi packet", Package("multi"), "MPEG-4 AAC", 2, 48000, 16, 8},
        {"PCM", Package("audio_pcm_stereo"), "PCM", 2, 8000, 16, 3200},
        {"vector takes its first element", VectorOf({"audio_odd_rate", "audio_pcm_stereo"}), "G.711", 1, 1500, 8, 30},
        {"codec 14", Package("audio_codec14"), "Unknown", 2, 48000, 16, 8},
    };
    for (const SmCase& entry : cases)
    {
        CmAudioPackageInfo info(entry.package);
        EXPECT_EQ(info.GetCodecName(), entry.codec) << entry.label;
        EXPECT_EQ(info.GetChannels(), entry.channels) << entry.label;
        EXPECT_EQ(info.GetSamplingRate(), entry.rate) << entry.label;
        EXPECT_EQ(info.GetBitsPerSample(), entry.bits) << entry.label;
        EXPECT_EQ(info.GetDataSize(), entry.size) << entry.label;
        EXPECT_EQ(info.GetTimeStamp(), kT1) << entry.label;
    }
    const std::vector<uint8_t>& bytes = GoldenPacket("audio");
    // Kept in a named pointer because the last check compares addresses within this very object.
    const std::shared_ptr<NmToolkit::ImData> package = Package("audio");
    CmAudioPackageInfo info(package);
    // Built with an explicit length, since audio bytes may contain zeros that would end a C string
    // early.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.GetData()), info.GetDataSize()),
              std::string(bytes.begin() + kHeader, bytes.end()));
    EXPECT_EQ(info.GetData(), package->GetDataPointer() + kHeader) << "the bytes are not copied";
}

// Rounding applies to the total time skipped, not to each call. At 1500 Hz and one byte a frame, 1
// ms is 1.5 frames and drops 2 bytes, while a second 1 ms brings the total to 3 bytes instead of
// 4.
TEST(AudioPackageInfo, SkipLeavesWholeFramesOutAndKeepsTheTime)
{
    struct SmCase
    {
        const char* packet;
        // Milliseconds, one Skip call for each entry in this order.
        std::vector<uint64_t> skips;
        uint64_t skippedBytes;
    };
    const SmCase cases[] = {
        {"audio_pcm_stereo", {10}, 320},                                       // 80 frames of 4 bytes
        {"audio_pcm_stereo", {4, 6}, 320},                                     // skips add up
        {"audio_pcm_stereo", {0}, 0},       {"audio_pcm_stereo", {100}, 3200}, // exactly the package
        {"audio_pcm_stereo", {5000}, 3200},                                    // longer than the package
        {"audio_odd_rate", {1}, 2},                                            // 1.5 frames round away from zero
        {"audio_odd_rate", {1, 1}, 3},                                         // 2 ms is 3 frames, not twice 2
    };
    for (const SmCase& entry : cases)
    {
        const std::vector<uint8_t>& bytes = GoldenPacket(entry.packet);
        CmAudioPackageInfo info(Package(entry.packet));
        // Size and start are taken before the first skip, as the reference for what is left
        // afterwards.
        const uint64_t whole = info.GetDataSize();
        const uint8_t* start = info.GetData();
        for (uint64_t skip : entry.skips)
            info.Skip(skip);
        const std::string label = std::string(entry.packet) + " skip " + std::to_string(entry.skips.front());
        EXPECT_EQ(info.GetDataSize(), whole - entry.skippedBytes) << label;
        EXPECT_EQ(info.GetData(), start + entry.skippedBytes) << label;
        // The time stays that of the whole package, so whoever skips has to account for the
        // skipped milliseconds.
        EXPECT_EQ(info.GetTimeStamp(), kT1) << label;
        // Skips of 100 and 5000 ms use up the 3200 bytes; the pointer then stands one past the end
        // and must not be read.
        if (info.GetDataSize() > 0)
        {
            EXPECT_EQ(*info.GetData(), bytes[kHeader + entry.skippedBytes]) << label;
        }
    }
}

TEST(AudioPackageInfo, PackagesWithoutAudioAreIntegrityErrors)
{
    struct SmCase
    {
        const char* label;
        std::shared_ptr<NmToolkit::ImData> package;
        const char* message;
    };
    // A null package and an empty vector share one message. The vector of video has audio in
    // second place and is refused all the same, because the first element decides.
    const SmCase cases[] = {
        {"no package", nullptr, "Empty audio package."},
        {"empty vector", VectorOf({}), "Empty audio package."},
        {"not media", std::make_shared<CmPlainData>(), "Not an audio package."},
        {"video packet", Package("video"), "Not an audio package."},
        {"vector of video", VectorOf({"video", "audio"}), "Not an audio package."},
        {"video block", Package("block"), "Not an audio package."},
    };
    for (const SmCase& entry : cases)
    {
        // Stands outside the try block: construction has to succeed even for a null package, and
        // the error is due when a getter first needs the parsed data.
        CmAudioPackageInfo info(entry.package);
        try
        {
            info.GetDataSize();
            ADD_FAILURE() << entry.label;
        }
        catch (const NmError::CmIntegrityError& error)
        {
            EXPECT_EQ(error.GetMessage(), entry.message) << entry.label;
            EXPECT_EQ(error.GetErrorCode(), 1) << entry.label;
            EXPECT_NE(error.GetLocation().find("CmAudioPackageInfo::ParseData"), std::string::npos)
                << error.GetLocation();
        }
    }
}

TEST(AudioPackageInfo, KeepsItsPackageAfterTheSourceLetsGo)
{
    std::shared_ptr<NmToolkit::ImData> package = Package("audio_pcm_stereo");
    // Observes the item without owning it. After the move below, info holds the one reference, so
    // using this pointer is valid only if info keeps the package alive.
    const NmToolkit::ImData* raw = package.get();
    CmAudioPackageInfo info(std::move(package));
    EXPECT_EQ(info.GetData(), raw->GetDataPointer() + kHeader);
    // The last of the 3200 payload bytes; the expected value is 3199 - 12 * 256 = 127.
    EXPECT_EQ(info.GetData()[3199], 3199 % 256);
}
} // namespace
