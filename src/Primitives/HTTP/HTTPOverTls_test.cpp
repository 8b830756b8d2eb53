// HTTP messages over the socket layer's TLS, against peers it did not write: openssl s_server
// answering the library's client, curl uploading to the library's server.
#include "Platform/LastError/LastError.h"
#include "Primitives/Common/Error.h"
#include "Primitives/HTTP/HTTPMessageBody.h"
#include "Primitives/HTTP/HTTPMessageHeaders.h"
#include "Primitives/HTTP/HTTPRequestLine.h"
#include "Primitives/HTTP/HTTPStatusLine.h"
#include "Primitives/HTTP/HTTPTestSupport.h"
#include "Primitives/Socket/StreamSocketClient.h"
#include "Primitives/Socket/StreamSocketServer.h"

#include "TestSupport/BackgroundCall.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestServerIdentity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace NmHTTP;
using NmHTTPTest::Contains;
using NmSocket::CmStreamSocketConnection;
using NmTestSupport::CmChildProcess;
using NmTimeStamp::CmTimeSpan;

namespace
{
const CmTimeSpan TenSeconds(0, 0, 0, 10);
constexpr uint64_t ParserBuffer = 65536;

// Answers from 6 bytes to 5 MB: one record, a record and a byte, many records.
const size_t g_sizes[] = {6, 16385, 100 * 1024, 5 * 1024 * 1024};

// Bytes in which a lost, repeated or reordered record shows.
std::string Payload(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 4099);
    return bytes;
}

std::string BodyText(CmHTTPMessageBody& body)
{
    return std::string(reinterpret_cast<const char*>(body.GetData(false)), body.GetLength());
}

// The octets up to the end of the stream; `ending` gets the error that ended it.
std::string ReadToEnd(CmHTTPParser& parser, std::string& ending)
{
    std::string octets;
    try
    {
        for (;;)
        {
            char octet = 0;
            uint64_t count = 1;
            parser.MatchOCTETS(count, &octet);
            octets += octet;
        }
    }
    catch (const NmError::CmError& error)
    {
        ending = error.GetDescription();
    }
    return octets;
}

// The stream ended because the peer closed it (with or without a close notification).
bool IsOrderlyClose(const std::string& ending)
{
    return Contains(ending, "Disconnected by other end!") ||
           Contains(ending, "(WSA socket error code: " + std::to_string(NmPlatform::WsaEshutdown) + ")");
}

// Serves one request on the library's TLS server: reads its body, of a length or chunked, into
// `received` and answers with the number of bytes. Returns the error that stopped it, if any.
std::string ServeUpload(NmSocket::CmStreamSocketServer& server, std::string& received)
{
    std::string failure;
    CmStreamSocketConnection* incoming = nullptr;
    try
    {
        uint32_t status = 0;
        incoming = server.Listen(TenSeconds, status);
        if (!incoming)
            return "no client";
        incoming->CompletePendingServerHandshake();
        CmHTTPParser parser;
        parser.AttachStream(incoming, ParserBuffer);
        CmHTTPRequestLine request;
        request.Receive(parser);
        CmHTTPMessageHeaders headers;
        headers.Receive(parser);
        CmHTTPMessageBody body;
        if (headers.GetHeaderValue("Transfer-Encoding") == "chunked")
        {
            body.ReceiveChunked(parser);
            CmHTTPMessageHeaders trailer;
            trailer.Receive(parser);
        }
        else
        {
            body.Receive(parser, headers.GetContentLength());
        }
        received = BodyText(body);

        std::string answer = "received " + std::to_string(received.size());
        CmHTTPStatusLine ok;
        ok.SetHTTPVersion("HTTP/1.1");
        ok.SetStatusCode("200");
        ok.SetReasonPhrase("OK");
        ok.Send(*incoming);
        CmHTTPMessageHeaders answerHeaders;
        answerHeaders.AddHeader("Content-Length", std::to_string(answer.size()));
        answerHeaders.AddHeader("Connection", "close");
        answerHeaders.Send(*incoming);
        CmHTTPMessageBody answerBody;
        answerBody.SetData(answer.size(), answer.size(), reinterpret_cast<uint8_t*>(answer.data()), false);
        answerBody.Send(*incoming);
        // Closed once curl has gone, so that no unread byte turns the close into a reset.
        std::string ending;
        ReadToEnd(parser, ending);
    }
    catch (const NmError::CmError& error)
    {
        failure = error.GetDescription();
    }
    if (incoming)
        server.CloseConnection(incoming);
    return failure;
}

class HTTPOverTls : public ::testing::Test
{
protected:
    // openssl s_server in `mode` (-www: its status page; -WWW: the files of the www folder),
    // speaking only `version`; null when it did not start.
    std::unique_ptr<CmChildProcess> StartOpensslServer(const std::string& mode, const std::string& version,
                                                       uint16_t& port)
    {
        const auto& made = m_identity.Certificates();
        // -WWW serves paths relative to its working directory only.
        auto server = std::make_unique<CmChildProcess>(std::vector<std::string>{
            "sh", "-c", "cd \"$0\" && exec \"$@\"", Www().string(), "openssl", "s_server", "-accept", "127.0.0.1:0",
            "-cert", made.PemPath("server"), "-key", made.KeyPath("server"), mode, version});
        std::string line;
        if (!server->WaitForLine("ACCEPT", line, 10000))
            return nullptr;
        port = static_cast<uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
        return server;
    }

    // Sends GET `uri` (HTTP/1.0) over a new TLS connection and reads the status line and the
    // headers; the parser is left at the body.
    CmStreamSocketConnection* Get(uint16_t port, const std::string& uri, CmHTTPParser& parser, CmHTTPStatusLine& status)
    {
        CmStreamSocketConnection* connection = m_client.Connect(port, "localhost", TenSeconds, nullptr);
        EXPECT_NE(nullptr, connection);
        if (!connection)
            return nullptr;
        CmHTTPRequestLine request;
        request.SetMethod("GET");
        request.SetRequestURI(uri);
        request.SetHTTPVersion("HTTP/1.0");
        request.Send(*connection);
        CmHTTPMessageHeaders headers;
        headers.AddHeader("Host", "localhost");
        headers.Send(*connection);
        parser.AttachStream(connection, ParserBuffer);
        status.Receive(parser);
        headers.Clear();
        headers.Receive(parser);
        return connection;
    }

    void SetUp() override
    {
        std::filesystem::create_directories(Www());
        m_client.Open();
        m_client.EnableSSL("ROOT", false, "");
    }

    std::filesystem::path Www() const { return m_temp.Path() / "www"; }

    NmTestSupport::CmTempDirectory m_temp;
    NmTestSupport::CmTestServerIdentity m_identity{m_temp.Path()};
    NmSocket::CmStreamSocketClient m_client;
};
} // namespace

// Files of every size come whole through the library's client over TLS 1.2 and 1.3, and the
// stream then ends with the server's close.
TEST_F(HTTPOverTls, ClientReadsFilesFromOpensslServer)
{
    for (const size_t size : g_sizes)
        std::ofstream(Www() / ("file" + std::to_string(size)), std::ios::binary) << Payload(size);
    for (const char* version : {"-tls1_2", "-tls1_3"})
    {
        SCOPED_TRACE(version);
        uint16_t port = 0;
        const auto server = StartOpensslServer("-WWW", version, port);
        ASSERT_TRUE(server);
        for (const size_t size : g_sizes)
        {
            SCOPED_TRACE(size);
            CmHTTPParser parser;
            CmHTTPStatusLine status;
            CmHTTPMessageBody body;
            std::string ending;
            try
            {
                CmStreamSocketConnection* connection = Get(port, "/file" + std::to_string(size), parser, status);
                ASSERT_NE(nullptr, connection);
                EXPECT_EQ(200u, status.m_statusCode.code);
                body.Receive(parser, size);
                EXPECT_EQ("", ReadToEnd(parser, ending));
                m_client.CloseConnection(connection);
            }
            catch (const NmError::CmError& error)
            {
                ADD_FAILURE() << error.GetDescription();
            }
            EXPECT_TRUE(BodyText(body) == Payload(size)) << body.GetLength() << " bytes";
            EXPECT_TRUE(IsOrderlyClose(ending)) << ending;
        }
    }
}

// The status page of s_server -www: the whole page arrives, and it names the protocol version
// the library's client settled on.
TEST_F(HTTPOverTls, ClientReadsStatusPageFromOpensslServer)
{
    for (const std::string version : {"TLSv1.2", "TLSv1.3"})
    {
        SCOPED_TRACE(version);
        uint16_t port = 0;
        const auto server = StartOpensslServer("-www", version == "TLSv1.2" ? "-tls1_2" : "-tls1_3", port);
        ASSERT_TRUE(server);
        CmHTTPParser parser;
        CmHTTPStatusLine status;
        std::string page;
        std::string ending;
        try
        {
            CmStreamSocketConnection* connection = Get(port, "/", parser, status);
            ASSERT_NE(nullptr, connection);
            EXPECT_EQ(200u, status.m_statusCode.code);
            page = ReadToEnd(parser, ending);
            m_client.CloseConnection(connection);
        }
        catch (const NmError::CmError& error)
        {
            ADD_FAILURE() << error.GetDescription();
        }
        EXPECT_TRUE(Contains(page, "New, " + version + ", Cipher is ")) << page;
        EXPECT_TRUE(page.ends_with("</HTML>\r\n\r\n")) << page.size() << " octets";
        EXPECT_TRUE(IsOrderlyClose(ending)) << ending;
    }
}

// curl uploads bodies of every size to the library's TLS server, with a length and chunked; the
// server reads each whole and answers with the number of bytes it got.
TEST_F(HTTPOverTls, ServerReadsUploadsFromCurl)
{
    NmSocket::CmStreamSocketServer server;
    const uint16_t port = server.Open(0, AF_INET, m_identity.Thumbprint(), false);
    for (const bool chunked : {false, true})
    {
        for (const size_t size : g_sizes)
        {
            SCOPED_TRACE(std::string(chunked ? "chunked, " : "with length, ") + std::to_string(size));
            const std::filesystem::path file = m_temp.Path() / "upload";
            std::ofstream(file, std::ios::binary | std::ios::trunc) << Payload(size);
            std::string received;
            std::string failure;
            NmTestSupport::CmBackgroundCall serving([&] { failure = ServeUpload(server, received); });
            const std::string authority = m_identity.Certificates().PemPath("ca");
            std::vector<std::string> arguments = {"curl",    "-sS",           "--max-time",        "60", "--cacert",
                                                  authority, "--data-binary", "@" + file.string(), "-H", "Expect:"};
            if (chunked)
                arguments.insert(arguments.end(), {"-H", "Transfer-Encoding: chunked"});
            arguments.push_back("https://localhost:" + std::to_string(port) + "/upload");
            CmChildProcess curl(arguments);
            const std::string output = curl.ReadToEnd(60000);
            EXPECT_EQ(0, curl.Wait(10000)) << output;
            EXPECT_EQ("received " + std::to_string(size), output);
            ASSERT_TRUE(serving.WaitForEnd(60000));
            EXPECT_EQ("", failure);
            EXPECT_TRUE(received == Payload(size)) << received.size() << " bytes";
        }
    }
    server.Close();
}
