// The multicast reader on a real group, in a network namespace of the test's own: ffmpeg's RTP
// muxer as the sender against a Python receiver, and the reader's waits on a simulated clock.
#include "Toolkits/ImageServer/Communication/MulticastTestSupport.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Primitives/Socket/DatagramSocket.h"
#include "Toolkits/ImageServer/Communication/ImageServerVideoDatabaseConnection.h"

#include "TestSupport/ChildProcess.h"
#include "TestSupport/NetworkNamespace.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <openssl/evp.h>

using namespace NmImageServer;
using namespace NmImageServerTest;

namespace
{
constexpr const char* Group = "239.1.2.3";
constexpr uint16_t Port = 45454;
constexpr uint32_t StreamId = 0x12345678;

// Leaves the enclosing function with a code of its own, so the number that reaches Expect tells
// which check failed. The do-while makes the macro one statement, usable in an unbraced if.
#define QM_CHILD_CHECK(condition, code)                                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
        {                                                                                                              \
            std::fprintf(stderr, "check failed: %s\n", #condition);                                                    \
            return code;                                                                                               \
        }                                                                                                              \
    } while (false)

// Lower-case hex, two characters per digest byte, so 32 for MD5. The text is compared directly
// with what the Python receiver prints.
std::string Md5(const uint8_t* data, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr);
    std::string text;
    // Two digits and the terminating zero.
    char hex[3];
    for (unsigned int i = 0; i < length; ++i)
    {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        text += hex;
    }
    return text;
}

// Members of the group on this namespace's interfaces, from the kernel's own table.
int GroupMembers()
{
    std::ifstream table("/proc/net/igmp");
    int members = 0;
    for (std::string line; std::getline(table, line);)
    {
        // Interface and heading lines have no number as their second field, so the extraction
        // below fails and they are passed over.
        std::istringstream fields(line);
        std::string group;
        int users = 0;
        // 239.1.2.3 in the table's byte order.
        if (fields >> group >> users && group == "030201EF")
            members += users;
    }
    return members;
}

// The reader joins the group on its own thread, after StartMulticast may have returned, and a
// datagram sent before the join is lost. Hence this poll before anything is sent: 1000 tries 10 ms
// apart, about 10 seconds of real time, also where a test simulates the reader's clock.
bool WaitForGroupMembers(int count)
{
    for (int i = 0; i < 1000; ++i)
    {
        if (GroupMembers() >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Turns the result of the function run in the namespace into a test outcome: 0 passes, and another
// value is the code of the failed check. GTEST_SKIP returns from this function only, so a call to
// Expect should stay the last statement of its test.
void Expect(int result)
{
    if (result == NmTestSupport::NamespaceRefused)
        GTEST_SKIP() << "no network namespace permitted here";
    EXPECT_EQ(0, result);
}

// The connection holds a pointer to the signalling object. Members are destroyed in reverse order,
// so signalling is declared first to outlive the connection, and the destructor detaches it before
// either goes.
struct SmMulticastCamera
{
    SmMulticastCamera() { connection.SetSignalling(&signalling); }
    ~SmMulticastCamera() { connection.SetSignalling(nullptr); }

    CmNoticeSignalling signalling;
    CmImageServerVideoDatabaseConnection connection;
};
} // namespace

// Two receivers listen to one ffmpeg stream, a Python script and the reader under test. Both sides
// reduce each image to its MD5, and the two lists must agree in content, order and length.
TEST(MulticastCameraReadThread, FfmpegRtpStreamArrivesByteExact)
{
    Expect(NmTestSupport::RunInNetworkNamespace(
        []
        {
            constexpr int Images = 24;
            NmTestSupport::CmChildProcess receiver({NmTestSupport::PythonPath(), RtpScript(), "receive", Group,
                                                    std::to_string(Port), std::to_string(Images)});
            std::string line;
            // The script has to be listening before ffmpeg starts, or it would miss images that
            // the reader gets and the lists would differ.
            QM_CHILD_CHECK(receiver.WaitForLine("ready", line, 10'000), 1);

            SmMulticastCamera camera;
            QM_CHILD_CHECK(
                camera.connection.PrepareMulticast(Group, Port, StreamId, "<camera cameraid=\"mc-1\"/>", "", 2), 2);
            QM_CHILD_CHECK(camera.connection.StartMulticast(), 3);
            QM_CHILD_CHECK(camera.connection.IsConnected() && camera.connection.IsMulticastActive(), 4);
            QM_CHILD_CHECK(camera.connection.GetCameraId() == "mc-1", 5);
            // Nothing is stale in multicast.
            QM_CHILD_CHECK(!camera.connection.IsStaleResponse(CmMediaResponse(0)), 6);
            // Two memberships are expected, one from the script and one from the reader thread.
            QM_CHILD_CHECK(WaitForGroupMembers(2), 7);

            int status = -1;
            // One image more than expected is sent, because the reader uses up the first while it
            // looks for a frame end: 25 go out and 24 are delivered. The small pkt_size spreads an
            // image over several packets, and the start at 65530 makes the 16-bit sequence number
            // wrap to 0 after six packets. The SSRC must equal the StreamId given to
            // PrepareMulticast, as packets of another stream are dropped.
            const std::string sender =
                "ffmpeg -v error -re -f lavfi -i testsrc=size=320x240:rate=25 -frames:v " + std::to_string(Images + 1) +
                " -pix_fmt yuvj420p -c:v mjpeg -huffman default -f rtp -payload_type 110 -ssrc " +
                std::to_string(StreamId) + " -seq 65530 -rtpflags skip_rtcp 'rtp://" + Group + ":" +
                std::to_string(Port) + "?pkt_size=300&ttl=1' 2>&1";
            const std::string ffmpegOutput = NmTestSupport::CommandOutput(sender, &status);
            if (status != 0)
                std::fprintf(stderr, "%s\n", ffmpegOutput.c_str());
            QM_CHILD_CHECK(status == 0, 8);

            // The script answers with lines of the form "image number md5". A "ready" line is
            // passed over; other text is printed before the check fails, so that the script's own
            // error can be read.
            std::istringstream lines(receiver.ReadToEnd(10'000));
            std::vector<std::string> expected;
            for (std::string entry; std::getline(lines, entry);)
            {
                std::istringstream fields(entry);
                std::string word, number, md5;
                fields >> word >> number >> md5;
                if (word == "ready")
                    continue;
                if (word != "image")
                    std::fprintf(stderr, "receiver: %s\n", entry.c_str());
                QM_CHILD_CHECK(word == "image", 9);
                expected.push_back(md5);
            }
            QM_CHILD_CHECK(expected.size() == Images, 10);
            // Delivery happens on the reader thread and may lag behind the end of ffmpeg, so the
            // images are awaited before the connection is closed.
            QM_CHILD_CHECK(camera.signalling.WaitForMedia(Images), 11);
            camera.connection.Disconnect();
            std::vector<std::string> received;
            for (const auto& response : camera.signalling.m_media)
            {
                // A multicast image answers no request, hence id 0, and its fragments are joined
                // into a single packet.
                QM_CHILD_CHECK(response->packets.size() == 1 && response->GetRequestId() == 0, 12);
                received.push_back(Md5(response->packets[0]->GetBuffer(), response->packets[0]->GetSize()));
            }
            // Names the differing images first, since the check that follows says only that the
            // lists are unequal.
            for (size_t i = 0; i < received.size(); ++i)
                if (received[i] != expected[i])
                    std::fprintf(stderr, "image %zu: %s, Python %s\n", i, received[i].c_str(), expected[i].c_str());
            QM_CHILD_CHECK(received == expected, 13);
            // The given stream was taken: no packet was dropped as foreign.
            QM_CHILD_CHECK(camera.signalling.NoticeCount(0, 255) == 0, 14);
            return 0;
        }));
}

// Walks through both timeouts without real waiting: first no frame end, then silence after an
// image has been delivered.
TEST(MulticastCameraReadThread, QuietSpellsAreToldOnTheSimulatedClock)
{
    Expect(NmTestSupport::RunInNetworkNamespace(
        []
        {
            // Made before the camera, so that it is in place when the reader thread starts its
            // first wait.
            NmPlatform::CmSimulatedClock clock;
            SmMulticastCamera camera;
            QM_CHILD_CHECK(camera.connection.PrepareMulticast(Group, Port, "<camera cameraid=\"mc-2\"/>"), 1);
            QM_CHILD_CHECK(camera.connection.StartMulticast(), 2);
            QM_CHILD_CHECK(WaitForGroupMembers(1), 3);
            // No frame end for 5 seconds.
            QM_CHILD_CHECK(clock.WaitForWaiters(1), 4);
            // The reader must already be waiting, as time moved before its wait began would not
            // count towards it. 5000 is FirstBoundaryTimeout.
            clock.AdvanceMilliseconds(5000);
            QM_CHILD_CHECK(camera.signalling.WaitForNotice(0, 65535), 5);

            NmSocket::CmDatagramSocket sender;
            // Port 0 lets the system choose the sender's own port; the destination is given with
            // each datagram.
            sender.Open(0, "", 0, false, AF_INET);
            sockaddr_storage group{};
            auto* address = reinterpret_cast<sockaddr_in*>(&group);
            address->sin_family = AF_INET;
            address->sin_port = htons(Port);
            ::inet_pton(AF_INET, Group, &address->sin_addr);
            // Packet 40 has the marker and serves only as the frame boundary. Packets 41 and 42
            // form the first image, so its text is "abcd" and "end of one" is not delivered.
            const auto packets = RtpPackets({"1:110:40:9:0:end of one", "0:110:41:9:0:ab", "1:110:42:9:0:cd"});
            for (const auto& packet : packets)
            {
                std::vector<uint8_t> bytes = packet;
                sender.SendDatagram(NmSocket::CmDatagram(bytes.size(), bytes.size(), bytes.data()), &group);
            }
            QM_CHILD_CHECK(camera.signalling.WaitForMedia(1), 6);
            QM_CHILD_CHECK(
                std::string(reinterpret_cast<const char*>(camera.signalling.m_media[0]->packets[0]->GetBuffer()), 4) ==
                    "abcd",
                7);
            // No packet for 10 seconds after a delivery.
            QM_CHILD_CHECK(clock.WaitForWaiters(1), 8);
            // 10000 is DataTimeout. The notice starts with 1 here because one image has raised the
            // delivered count from 1 to 2.
            clock.AdvanceMilliseconds(10000);
            QM_CHILD_CHECK(camera.signalling.WaitForNotice(1, 255), 9);
            camera.connection.Disconnect();
            QM_CHILD_CHECK(!camera.connection.IsMulticastActive(), 10);
            return 0;
        }));
}

// No namespace is needed, because the mask text is refused before the reader opens a socket.
TEST(MulticastCameraReadThread, ARefusedMaskTextIsALostConnection)
{
    SmMulticastCamera camera;
    ASSERT_TRUE(camera.connection.PrepareMulticast(Group, Port, 5, "<camera/>", "  bogus  ", 0));
    // Starting still succeeds: the text is examined on the reader thread, and the refusal arrives
    // later as a lost connection.
    ASSERT_TRUE(camera.connection.StartMulticast());
    ASSERT_TRUE(camera.signalling.WaitForLost());
    EXPECT_EQ(CmImageServerConnection::Broken, camera.connection.GetState());
    EXPECT_FALSE(camera.connection.IsMulticastActive());
    EXPECT_EQ("", camera.connection.GetCameraId());
    // A stream without a mask never applies one.
    SmMulticastCamera plain;
    // This connection is prepared but not started, so it stays Disconnected while camera id, host
    // and port can already be read.
    ASSERT_TRUE(plain.connection.PrepareMulticast(Group, Port, "<camera cameraid=\"c\"/>"));
    EXPECT_EQ(CmImageServerConnection::Disconnected, plain.connection.GetState());
    EXPECT_EQ("c", plain.connection.GetCameraId());
    EXPECT_EQ(Group, plain.connection.GetHost());
    EXPECT_EQ(Port, plain.connection.GetPort());
}
