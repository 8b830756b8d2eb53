#include "TestSupport/BackgroundCall.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"
#include "Toolkits/ProcessingChain/CodedVideoItemsTestSupport.h"
#include "Toolkits/ProcessingChain/SyntheticLive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace NmToolkit;
using namespace NmChainTest;

// The recording lies an hour before the library's clock starts (T0), at 2023-11-14T21:13:20.500Z.
constexpr int64_t R0 = T0 - 3'600'000 + 500;

// R0 + `offset` (-500 to 499 ms) in RFC 3339.
std::string Rfc3339(int64_t offset)
{
    char text[40];
    std::snprintf(text, sizeof text, "2023-11-14T21:13:20.%03dZ", static_cast<int>(500 + offset));
    return text;
}

std::string Replay(const std::string& settings, const std::vector<CmItem>& recording)
{
    return Chain("<synthetic_live " + settings + ">" + Probe("<recording>" + Xml(recording) + "</recording>") +
                 "</synthetic_live>");
}

struct SmRead
{
    std::optional<int64_t> time; // of the item handed out
    std::vector<uint8_t> bytes;  // its data block
    std::vector<uint8_t> body;   // its media body
    std::string detail;          // of the error raised; empty for none
    std::string message;
};

class SyntheticLiveTest : public ::testing::Test
{
protected:
    void SetUp() override { m_service.Take(); }

    // One GetLiveData, advancing the library's clock while it waits: `wait` ms in all, and the
    // call must end exactly then. A wait of 0 must not wait at all.
    static SmRead Read(CmChainUnderTest& chain, const CmLibraryClock& clock, int64_t wait, int64_t timeout = -1)
    {
        return Read(chain.Live(), clock, wait, timeout);
    }
    static SmRead Read(ImLiveSourceToolkit& live, const CmLibraryClock& clock, int64_t wait, int64_t timeout = -1)
    {
        SmRead read;
        const auto call = [&]
        {
            try
            {
                ImData* data = nullptr;
                if (!live.GetLiveData(data, timeout))
                    return;
                const std::unique_ptr<ImData> item(data);
                read.time = item->GetBeginTimeStamp();
                read.bytes.assign(item->GetDataPointer(), item->GetDataPointer() + item->GetDataSize());
                if (const auto* media = dynamic_cast<const ImMediaData*>(item.get()))
                    read.body.assign(media->GetMediaBodyPointer(),
                                     media->GetMediaBodyPointer() + media->GetMediaBodySize());
            }
            catch (const ImToolkitError& e)
            {
                read.detail = e.GetDetail();
                read.message = e.GetMessage();
            }
        };
        if (wait == 0)
        {
            call();
            return read;
        }
        NmTestSupport::CmBackgroundCall reading(call);
        EXPECT_TRUE(clock.WaitForWaiters());
        EXPECT_TRUE(NmTestSupport::EndsWhenClockReaches([&](int64_t step) { clock.Advance(step); }, reading, wait));
        return read;
    }

    // The detail of a stream error of the element, without its location.
    static std::string Reason(const SmRead& read)
    {
        const std::string location = "NmToolkit::CmSyntheticLive::GetLiveData (line ";
        if (read.detail.rfind(location, 0) != 0 || read.detail.find(')') == std::string::npos)
            return "unexpected: " + read.detail;
        return read.detail.substr(read.detail.find(')') + 1);
    }

    CmProbeService m_service;
};
} // namespace

// Items go out at their recorded spacing, the first of a pass 125 ms after it was asked for; a
// pass that ends starts again with repeat and fails without.
TEST_F(SyntheticLiveTest, ReplaysAtTheRecordedPace)
{
    const std::vector<CmItem> recording = {CmItem(R0), CmItem(R0 + 40), CmItem(R0 + 100)};
    const struct
    {
        std::string settings;
        bool repeat;
        bool realTime;
    } cases[] = {
        {"", true, true},
        {"repeat='false'", false, true},
        {"repeat='TRUE'", false, true},
        {"real_time='false'", true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.settings);
        const CmLibraryClock clock(m_service);
        CmChainUnderTest chain(Replay(c.settings, recording));
        chain.StartLive();
        const int64_t waits[] = {125, 40, 60};
        const int64_t offsets[] = {0, 40, 100};
        int64_t elapsed = 0;
        for (size_t i = 0; i < 3; ++i)
        {
            elapsed += waits[i];
            const SmRead read = Read(chain, clock, waits[i]);
            EXPECT_EQ(c.realTime ? T0 + elapsed : R0 + offsets[i], read.time) << i << " " << read.detail;
        }
        if (!c.repeat)
        {
            const SmRead end = Read(chain, clock, 0);
            EXPECT_EQ(": At end and not repeating", Reason(end));
            EXPECT_EQ("Error reading from stream!", end.message);
            continue;
        }
        elapsed += 125;
        EXPECT_EQ(c.realTime ? T0 + elapsed : R0, Read(chain, clock, 125).time);
    }
}

TEST_F(SyntheticLiveTest, ATimeOutOrABreakLeavesTheItemForTheNextCall)
{
    const CmLibraryClock clock(m_service);
    CmChainUnderTest chain(Replay("", {CmItem(R0), CmItem(R0 + 40)}));
    chain.StartLive();
    const SmRead early = Read(chain, clock, 50, 50);
    EXPECT_EQ(std::nullopt, early.time);
    EXPECT_EQ("", early.detail);
    EXPECT_EQ(T0 + 125, Read(chain, clock, 75).time);

    std::string message;
    NmTestSupport::CmBackgroundCall reading(
        [&]
        {
            try
            {
                chain.ReadLive(-1);
            }
            catch (const ImBreakError& e)
            {
                message = e.GetMessage();
            }
        });
    ASSERT_TRUE(clock.WaitForWaiters());
    chain.Live().Break();
    ASSERT_TRUE(reading.WaitForEnd());
    EXPECT_EQ("The operation received a break request!", message);
    EXPECT_EQ(T0 + 165, Read(chain, clock, 40).time);
}

TEST_F(SyntheticLiveTest, EveryNthItemIsAStreamError)
{
    const CmLibraryClock clock(m_service);
    std::vector<CmItem> recording;
    for (int64_t i = 0; i < 10; ++i)
        recording.emplace_back(R0 + i);
    CmChainUnderTest chain(Replay("exception_interval='3' real_time='false'", recording));
    chain.StartLive();
    for (int64_t call = 1; call <= 9; ++call)
    {
        SCOPED_TRACE(call);
        const SmRead read = Read(chain, clock, call == 1 ? 125 : 1);
        if (call % 3 == 0)
            EXPECT_EQ(": Exception threshold reached", Reason(read));
        else
            EXPECT_EQ(R0 + call - 1, read.time) << read.detail;
    }
}

// Items are read from the start time on; an item after the end time ends the pass.
TEST_F(SyntheticLiveTest, StartAndEndTimesBoundEachPass)
{
    const std::vector<CmItem> recording = {CmItem(R0), CmItem(R0 + 40), CmItem(R0 + 100)};
    const struct
    {
        std::string settings;
        std::vector<int64_t> waits;
        std::vector<std::optional<int64_t>> offsets; // none: an error
        std::string reason;
    } cases[] = {
        {"start_time='" + Rfc3339(40) + "'", {125, 60, 125}, {40, 100, 40}},
        {"start_time='" + Rfc3339(1) + "'", {125, 60}, {40, 100}},
        // Later than every item: the pass starts at the first.
        {"start_time='" + Rfc3339(499) + "'", {125, 40}, {0, 40}},
        {"end_time='" + Rfc3339(40) + "'", {125, 40, 125}, {0, 40, 0}},
        {"end_time='" + Rfc3339(40) + "' repeat='false'",
         {125, 40, 0},
         {0, 40, std::nullopt},
         ": At end and not repeating"},
        {"end_time='" + Rfc3339(-1) + "'", {0}, {std::nullopt}, ": First frame was later than endTime"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.settings);
        const CmLibraryClock clock(m_service);
        CmChainUnderTest chain(Replay("real_time='false' " + c.settings, recording));
        chain.StartLive();
        for (size_t i = 0; i < c.waits.size(); ++i)
        {
            const SmRead read = Read(chain, clock, c.waits[i]);
            if (c.offsets[i])
                EXPECT_EQ(R0 + *c.offsets[i], read.time) << i << " " << read.detail;
            else
                EXPECT_EQ(c.reason, Reason(read)) << i;
        }
    }
}

TEST_F(SyntheticLiveTest, ARecordingItCannotReadIsAStreamError)
{
    const struct
    {
        std::string recording;
        std::string reason;
    } cases[] = {
        {"", ": Unable to move. "},
        {"<item kind=\"audio\" begin=\"" + std::to_string(R0) + "\" frames=\"\"/>", ": Image vector is empty"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.recording);
        const CmLibraryClock clock(m_service);
        CmChainUnderTest chain(
            Chain("<synthetic_live>" + Probe("<recording>" + c.recording + "</recording>") + "</synthetic_live>"));
        chain.StartLive();
        const SmRead read = Read(chain, clock, 0);
        EXPECT_EQ(c.reason, Reason(read));
        EXPECT_EQ("Error reading from stream!", read.message);
    }
}

// An empty vector is reported once; the next call reads on behind it, at a pass's start and
// inside one alike.
TEST_F(SyntheticLiveTest, AnEmptyVectorIsReportedOnceAndPassedBy)
{
    const std::string empty = "<item kind=\"audio\" begin=\"" + std::to_string(R0 + 20) + "\" frames=\"\"/>";
    const struct
    {
        const char* label;
        std::string recording;
        std::vector<std::optional<int64_t>> offsets; // of the items read in turn; none: the error
        std::vector<int64_t> waits;
    } cases[] = {
        {"at the start", empty + Xml({CmItem(R0 + 40)}), {std::nullopt, 40}, {0, 125}},
        {"inside the pass", Xml({CmItem(R0)}) + empty + Xml({CmItem(R0 + 40)}), {0, std::nullopt, 40}, {125, 0, 40}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const CmLibraryClock clock(m_service);
        CmChainUnderTest chain(Chain("<synthetic_live real_time='false'>" +
                                     Probe("<recording>" + c.recording + "</recording>") + "</synthetic_live>"));
        chain.StartLive();
        for (size_t i = 0; i < c.offsets.size(); ++i)
        {
            const SmRead read = Read(chain, clock, c.waits[i]);
            if (c.offsets[i])
                EXPECT_EQ(R0 + *c.offsets[i], read.time) << i << " " << read.detail;
            else
                EXPECT_EQ(": Image vector is empty", Reason(read)) << i;
        }
    }
}

// A break that no read was waiting for is not kept for the element's next live stream.
TEST_F(SyntheticLiveTest, ABreakBeforeAStartDoesNotEndTheStream)
{
    const struct
    {
        const char* label;
        bool liveBefore;
    } cases[] = {{"before the first start", false}, {"between a stop and a start", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const CmLibraryClock clock(m_service);
        const auto element = NmChainTest::Connected<CmSyntheticLive>(
            "<synthetic_live real_time='false'>" +
            Probe("<recording>" + Xml({CmItem(R0), CmItem(R0 + 40)}) + "</recording>") + "</synthetic_live>");
        if (c.liveBefore)
        {
            element->StartLiveStream(nullptr);
            element->StopLiveStream();
        }
        element->Break();
        element->StartLiveStream(nullptr);
        // The element is of this program and keeps its time: a read that may not wait looks
        // for the break without waiting for the item.
        const SmRead read = Read(*element, clock, 0, 0);
        EXPECT_EQ(std::nullopt, read.time);
        EXPECT_EQ("", read.message);
    }
}

// A pass that ended leaves nothing behind: a new live stream plays again, and turning repeat
// off only ends the pass under way when it ends.
TEST_F(SyntheticLiveTest, APassThatEndedDoesNotEndTheNext)
{
    const CmLibraryClock clock(m_service);
    CmChainUnderTest once(Replay("repeat='false' real_time='false'", {CmItem(R0)}));
    once.StartLive();
    EXPECT_EQ(R0, Read(once, clock, 125).time);
    EXPECT_EQ(": At end and not repeating", Reason(Read(once, clock, 0)));
    once.Live().StopLiveStream();
    once.Live().StartLiveStream(nullptr);
    EXPECT_EQ(R0, Read(once, clock, 125).time);

    CmChainUnderTest repeating(
        Replay("repeat='true' repeat_update_key='replay.repeat' real_time='false'", {CmItem(R0), CmItem(R0 + 40)}));
    repeating.StartLive();
    EXPECT_EQ(R0, Read(repeating, clock, 125).time);
    EXPECT_EQ(R0 + 40, Read(repeating, clock, 40).time);
    EXPECT_EQ(R0, Read(repeating, clock, 125).time);
    repeating.Live().UpdateConfiguration("replay.repeat", "false");
    EXPECT_EQ(R0 + 40, Read(repeating, clock, 40).time);
    EXPECT_EQ(": At end and not repeating", Reason(Read(repeating, clock, 0)));
}

// Re-stamped, a frame carries its new time, a delta frame the time of its new key frame, and
// audio holds the next item back until it has played.
TEST_F(SyntheticLiveTest, RestampedPacketsCarryTheirNewTimes)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string audio = directory / "audio.bin";
    // 4000 samples at 8 kHz: half a second.
    NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() +
                                 " -c 'import struct,sys; open(sys.argv[1], \"wb\").write(struct.pack(\">"
                                 "HIHHHQIBBIH10x\", 32, 42 + 320, 1, 0, 0, 0, 4000, 1, 16, 8000, 0) + bytes(320))' " +
                                 NmTestSupport::ShellQuoted(audio));
    const std::string recording = CmItem(R0).Xml() + CmItem(R0 + 40).Delta().Xml() + "<item kind=\"audio\" begin=\"" +
                                  std::to_string(R0 + 60) + "\" payload=\"" + audio + "\"/>" + CmItem(R0 + 100).Xml();
    const CmLibraryClock clock(m_service);
    CmChainUnderTest chain(
        Chain("<synthetic_live>" + Probe("<recording>" + recording + "</recording>") + "</synthetic_live>"));
    chain.StartLive();
    const struct
    {
        int64_t wait;
        const char* layout; // of the header's times
        std::string times;  // as python reads them
    } reads[] = {
        {125, ">12xQQ", std::to_string(T0 + 125) + " " + std::to_string(T0 + 125)},
        {40, ">12xQQ", std::to_string(T0 + 125) + " " + std::to_string(T0 + 165)},
        {20, ">12xQ", std::to_string(T0 + 185)},
        {500, ">12xQQ", std::to_string(T0 + 685) + " " + std::to_string(T0 + 685)},
    };
    for (const auto& r : reads)
    {
        SCOPED_TRACE(r.times);
        const SmRead read = Read(chain, clock, r.wait);
        ASSERT_FALSE(read.bytes.empty()) << read.detail;
        const std::string packet = directory / "packet.bin";
        std::ofstream(packet, std::ios::binary)
            .write(reinterpret_cast<const char*>(read.bytes.data()), static_cast<std::streamsize>(read.bytes.size()));
        const std::string script = std::string("import struct,sys; data = open(sys.argv[1], \"rb\").read(); ") +
                                   "print(*struct.unpack_from(\"" + r.layout + "\", data))";
        EXPECT_EQ(r.times + "\n", NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " -c '" + script +
                                                               "' " + NmTestSupport::ShellQuoted(packet)));
    }
}

// A restamped packet's body is its payload without the packet's header: ffmpeg's H.264 bytes,
// the audio samples, the metadata text.
TEST_F(SyntheticLiveTest, RestampedPacketsCarryTheirPayloadAsBody)
{
    const SmCodedItems h264 = EncodeItems("160x120", 3, "-c:v libx264 -bf 0 -g 25", "h264", 10);
    ASSERT_EQ(3u, h264.files.size());
    NmTestSupport::CmTempDirectory directory;
    const std::string audio = directory / "audio.bin";
    // 160 samples at 8 kHz (20 ms), counting up from 1.
    NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() +
                                 " -c 'import struct,sys; open(sys.argv[1], \"wb\").write(struct.pack(\">"
                                 "HIHHHQIBBIH10x\", 32, 42 + 320, 1, 0, 0, 0, 160, 1, 16, 8000, 0) + "
                                 "bytes(i % 251 + 1 for i in range(320)))' " +
                                 NmTestSupport::ShellQuoted(audio));
    const std::string recording = h264.Items(0, 3) + "<item kind=\"audio\" begin=\"" +
                                  std::to_string(h264.times[2] + 40) + "\" payload=\"" + audio + "\"/>" +
                                  CmItem(h264.times[2] + 60, "metadata").Body("<tt:MetadataStream/>").Xml();
    const CmLibraryClock clock(m_service);
    CmChainUnderTest chain(
        Chain("<synthetic_live>" + Probe("<recording>" + recording + "</recording>") + "</synthetic_live>"));
    chain.StartLive();
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const SmRead read = Read(chain, clock, i == 0 ? 125 : 40);
        const std::vector<uint8_t> expected(h264.stream->Data(i), h264.stream->Data(i) + h264.stream->Size(i));
        // Compared whole, not printed.
        EXPECT_TRUE(expected == read.body) << read.body.size() << " bytes, not " << expected.size();
    }
    std::vector<uint8_t> samples;
    for (int i = 0; i < 320; ++i)
        samples.push_back(static_cast<uint8_t>(i % 251 + 1));
    EXPECT_EQ(samples, Read(chain, clock, 40).body);
    const std::vector<uint8_t> body = Read(chain, clock, 20).body;
    EXPECT_EQ("<tt:MetadataStream/>", std::string(body.begin(), body.end()));
}

// A break error from the input that no Break of the chain caused was meant for another reader.
TEST_F(SyntheticLiveTest, ConnectTriesOnceMoreAfterABreakMeantForAnother)
{
    for (const int breaks : {1, 2})
    {
        SCOPED_TRACE(breaks);
        CmChainUnderTest chain(
            Chain("<synthetic_live>" +
                  Probe("<failnext operation=\"Connect\" kind=\"break\" count=\"" + std::to_string(breaks) +
                        "\"/><recording>" + CmItem(R0).Xml() + "</recording>") +
                  "</synthetic_live>"));
        m_service.Take();
        if (breaks == 1)
            EXPECT_NO_THROW(chain.Live().Connect(1000));
        else
            EXPECT_THROW(chain.Live().Connect(1000), ImBreakError);
        EXPECT_EQ((calls_t{"Connect", "Connect"}), m_service.Take());
    }
}
