// The connection against an image server written in Python from the protocol's rules, and the
// simulated server read by that script's raw client: neither side shares code with the other.
#include "Toolkits/ImageServer/Communication/CommunicationTestSupport.h"
#include "Toolkits/ImageServer/Communication/ConnectionTestSupport.h"

#include "TestSupport/ChildProcess.h"
#include "TestSupport/Command.h"
#include "TestSupport/ReferenceCache.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestServerIdentity.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace NmImageServer;
using namespace NmImageServerTest;

namespace
{
// The same script plays both roles: "serve" makes it the server, "read" makes it the client.
std::string PeerScript()
{
    return (NmTestSupport::SourceDirectory() / "testdata/imageserver/peer.py").string();
}

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the bytes unchanged for the exact comparisons; a file that cannot be
    // opened reads as an empty string.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string Bytes(const CmMediaResponse& response, size_t packet)
{
    // at() throws on a missing packet, and the explicit size keeps zero bytes inside the image.
    const auto& buffer = response.packets.at(packet);
    return std::string(reinterpret_cast<const char*>(buffer->GetBuffer()), buffer->GetSize());
}

// Three frames of a test pattern, encoded by ffmpeg's MJPEG encoder into a folder of their own
// (the folder is what the reference cache keeps).
std::vector<std::string> MakeJpegs(const NmTestSupport::CmTempDirectory& directory)
{
    const std::filesystem::path frames = directory / "frames";
    std::filesystem::create_directory(frames);
    int status = -1;
    const std::string output = NmTestSupport::ReferenceOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=96x64:rate=5 -frames:v 3 -c:v mjpeg " +
            NmTestSupport::ShellQuoted(frames / "frame%d.jpg") + " 2>&1",
        {{}, {frames.string()}}, &status);
    EXPECT_EQ(0, status) << output;
    // ffmpeg numbers the %d files from 1, so three frames give frame1 to frame3.
    return {(frames / "frame1.jpg").string(), (frames / "frame2.jpg").string(), (frames / "frame3.jpg").string()};
}

bool Decodes(const std::string& jpeg, const NmTestSupport::CmTempDirectory& directory)
{
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before djpeg opens it. Each call overwrites the previous image.
    std::ofstream(directory / "received.jpg", std::ios::binary) << jpeg;
    int status = -1;
    NmTestSupport::CommandOutput(
        "djpeg -pnm " + NmTestSupport::ShellQuoted(directory / "received.jpg") + " > /dev/null 2>&1", &status);
    return status == 0;
}

uint16_t PortOf(NmTestSupport::CmChildProcess& peer)
{
    std::string line;
    EXPECT_TRUE(peer.WaitForLine("port ", line, 20'000));
    // Skips the five characters of "port ", so a line "port 40123" gives 40123.
    return static_cast<uint16_t>(std::stoi(line.substr(line.find("port ") + 5)));
}
} // namespace

TEST(ImageServerPeer, ConnectsToThePythonServerAndReceivesItsImagesByteExact)
{
    NmTestSupport::CmTempDirectory directory;
    NmTestSupport::CmTestServerIdentity identity(directory.Path());
    const std::vector<std::string> jpegs = MakeJpegs(directory);
    // The whole exchange runs once in plain HTTP and once over TLS, each round with its own peer
    // process and connection.
    for (const bool secure : {false, true})
    {
        SCOPED_TRACE(secure ? "https" : "http");
        std::vector<std::string> arguments = {NmTestSupport::PythonPath(), PeerScript(), "serve"};
        arguments.insert(arguments.end(), jpegs.begin(), jpegs.end());
        if (secure)
            arguments.insert(arguments.end(), {"--cert", identity.Certificates().PemPath("server"), "--key",
                                               identity.Certificates().KeyPath("server")});
        NmTestSupport::CmChildProcess peer(arguments);
        const uint16_t port = PortOf(peer);

        // Declared before the connection so that it is destroyed after it; the connection holds a
        // pointer to it.
        CmRecordingSignalling signalling;
        CmImageServerConnection connection;
        connection.SetSignalling(&signalling);
        connection.SetIncludeSignatures(true);
        if (secure)
        {
            // The certificate names localhost, not the address: refused by the client.
            connection.Connect("127.0.0.1", port, "c", SmConnectParameters{}, "", true);
            ASSERT_TRUE(signalling.WaitForFailed());
            EXPECT_EQ(1u, connection.GetDisconnectReason());
            std::string refusal;
            // Both ends have to notice the refusal: the client through its failed state above, the
            // peer through its own output.
            EXPECT_TRUE(peer.WaitForLine("refused", refusal, 20'000));
        }
        // The same connection object is used again after the refusal, so this also covers
        // connecting after a failure. Now the host name matches the certificate.
        connection.Connect(secure ? "localhost" : "127.0.0.1", port, "c", SmConnectParameters{}, "", secure);
        ASSERT_TRUE(signalling.WaitForConnected());
        EXPECT_NE(std::string::npos, connection.GetDeviceXml().find("<name>peer</name>"));

        CmCommandRequestBuilder builder;
        // The plain base connection has no StartLive, so the test takes the id itself and must
        // pass the same one to the builder and to SendRequest.
        const uint32_t live = static_cast<uint32_t>(connection.NextRequestId(false));
        ASSERT_TRUE(connection.SendRequest(builder.CreateLiveRequest(live, 50, "", true, nullptr), true, live, ""));
        // Four images are expected: the three JPEG files one by one, then a multipart one that
        // repeats the first file.
        ASSERT_TRUE(signalling.WaitForMedia(4))
            << signalling.MediaCount() << " images; the peer said: " << peer.ReadToEnd(100);
        ASSERT_TRUE(signalling.WaitFor([](const CmRecordingSignalling& s) { return !s.m_live.empty(); }));
        const uint32_t stop = static_cast<uint32_t>(connection.NextRequestId(false));
        ASSERT_TRUE(connection.SendRequest(builder.CreateStopRequest(stop), true, stop, ""));
        std::string line;
        EXPECT_TRUE(peer.WaitForLine("ok", line, 20'000)) << peer.ReadToEnd(100);
        // The second method response is the one to the stop, which is checked at index 1 below.
        ASSERT_TRUE(signalling.WaitForMethods(2));
        // Detached before the recorded lists are read directly, so that the checks below work on
        // lists that no longer grow.
        connection.SetSignalling(nullptr);

        for (size_t i = 0; i < 3; ++i)
        {
            const CmMediaResponse& media = *signalling.m_media[i];
            EXPECT_EQ(live, media.GetRequestId());
            // The images are one second apart in milliseconds: the second is expected at
            // 1714817731000 and the third at 1714817732000.
            EXPECT_EQ(1714817730000 + static_cast<int64_t>(i) * 1000, media.current);
            ASSERT_EQ(1u, media.packets.size());
            // Equality proves the transfer; decoding in the next check proves that the source was
            // a usable JPEG to begin with.
            EXPECT_EQ(ReadFile(jpegs[i]), Bytes(media, 0)) << i;
            EXPECT_TRUE(Decodes(Bytes(media, 0), directory)) << i;
        }
        // The multipart body: its JPEG part, and the signature part as the image's signatures.
        const CmMediaResponse& multipart = *signalling.m_media[3];
        ASSERT_EQ(1u, multipart.packets.size());
        EXPECT_EQ(ReadFile(jpegs[0]), Bytes(multipart, 0));
        const std::vector<uint8_t> signatures = multipart.signatures.GetSignatures();
        EXPECT_EQ("SIGNATURE-BYTES", std::string(signatures.begin(), signatures.end()));
        EXPECT_NE(std::string::npos, signalling.m_live[0]->text.find("<status>recording</status>"));
        EXPECT_EQ(EmResponseType::Stop, signalling.m_methods[1]->GetType());
    }
}

// The roles are swapped here: the C++ simulated server answers and the script reports what it
// read, one line per reply.
TEST(ImageServerPeer, ThePythonClientReadsTheSimulatedServersReplies)
{
    NmTestSupport::CmSimulatedImageServer server;
    NmTestSupport::SmImageReply single;
    single.headers = {{"Current", "1714817730000"}};
    // The blank line inside the body makes a reader that searches for header ends instead of using
    // the length fail. The body has 2 + 6 + 4 + 4 + 2 = 18 bytes, the size expected in the image
    // line.
    single.body = std::string("\xff\xd8") + "single\r\n\r\nbody\xff\xd9";
    NmTestSupport::SmImageReply multipart;
    // The empty middle part must still be counted, so the report expects 3 parts with the digest
    // of an empty string in second place.
    multipart.parts = {{"image/jpeg", "JPEG-PART", ""},
                       {"application/x-genericbytedata-octet-stream", "", ""},
                       {"application/x-signature-octet-stream", "SIG", ""}};
    multipart.multipartSubtype = "mixed";
    server.SetLiveImages({single, multipart}, 0, 2);
    NmTestSupport::CmChildProcess client(
        {NmTestSupport::PythonPath(), PeerScript(), "read", std::to_string(server.GetPort()), "4"});
    // The output is collected before the exit code is checked, so a failing script shows its own
    // message.
    std::string output = client.ReadToEnd(20'000);
    EXPECT_EQ(0, client.Wait(20'000)) << output;

    // The digests come from Python's hashlib; the answer is a table, and the one value asked for
    // sits in its first row and column.
    auto md5 = [](const std::string& bytes)
    {
        const std::vector<std::vector<std::string>> answer =
            AskPython("import hashlib\nout = [hashlib.md5(x).hexdigest()]", {bytes});
        return answer.at(0).at(0);
    };
    std::istringstream lines(output);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);)
        got.push_back(line);
    const std::vector<std::string> expected = {
        "method connect 0",
        "method live 1",
        "image 1 image/jpeg " + std::to_string(single.body.size()) + " " + md5(single.body),
        "multipart 1 3 " + md5("JPEG-PART") + "," + md5("") + "," + md5("SIG"),
        "ok",
    };
    // Comparing the whole list also catches extra, missing or reordered lines.
    EXPECT_EQ(expected, got);
}
