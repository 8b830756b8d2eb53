// Messages as curl and Python's http.server put them on the wire (testdata/http, made by
// make-captures.py), read as they are and with every line ending in LF alone.
#include "Primitives/Common/StringUtils.h"
#include "Primitives/HTTP/HTTPChunk.h"
#include "Primitives/HTTP/HTTPMessageBody.h"
#include "Primitives/HTTP/HTTPMessageHeaders.h"
#include "Primitives/HTTP/HTTPMultipartBody.h"
#include "Primitives/HTTP/HTTPRequestLine.h"
#include "Primitives/HTTP/HTTPStatusLine.h"
#include "Primitives/HTTP/HTTPTestSupport.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace NmHTTP;
using namespace NmHTTPTest;

namespace
{
// Opened in binary so that CR LF reaches the tests unchanged. A missing file fails the EXPECT but
// does not end the test: the function returns an empty string and the reading goes on from there.
std::string Fixture(const char* name)
{
    std::ifstream file(NmTestSupport::SourceDirectory() / "testdata" / "http" / name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Each piece gets an LF, also the last one, which had no line end after it; pop_back takes that
// one away. "a\r\nb" becomes "a\nb\n" and then "a\nb". Split has to keep empty pieces, or the
// blank line that closes the headers would be lost.
std::string ToBareLF(const std::string& text)
{
    std::string result;
    for (const std::string& piece : NmCommon::Split(text, "\r\n"))
        result += piece + "\n";
    result.pop_back();
    return result;
}

// The message with CR LF replaced by LF in its lines; the data of a body stays as it is, while
// the data of these chunks holds no CR.
std::string WithBareLF(const std::string& message, bool chunked)
{
    // The 4 keeps the blank line with the headers, so that it is converted too. A body measured by
    // Content-Length or part lengths must stay untouched, as dropping a CR would make it shorter
    // than its stated length. In a chunked body the CR LF pairs only frame the chunks, so the
    // chunk sizes stay true.
    const size_t end = message.find("\r\n\r\n") + 4;
    const std::string body = message.substr(end);
    return ToBareLF(message.substr(0, end)) + (chunked ? ToBareLF(body) : body);
}

// Chunked coding is recognised by the word "chunked" anywhere in the message, body included. A new
// capture with a counted body must not contain that word.
std::string Message(const char* file, bool bareLF)
{
    const std::string message = Fixture(file);
    return bareLF ? WithBareLF(message, message.find("chunked") != std::string::npos) : message;
}

// Every test runs once for each entry of g_readings, and within each run once per line ending.
class HTTPCaptures : public testing::TestWithParam<SmReading>
{
protected:
    // Each pass gets a fresh source, since a check uses up its input. The check must read the
    // message to its last byte, because nothing may be left unread afterwards. An ASSERT that
    // fails inside the check leaves only the lambda, so the unread count is still compared and the
    // other line ending still runs.
    void ForBothLineEnds(const char* file, const std::function<void(CmTextSource&)>& check)
    {
        for (const bool bareLF : {false, true})
        {
            SCOPED_TRACE(bareLF ? "LF" : "CR LF");
            CmTextSource source(Message(file, bareLF), GetParam());
            check(source);
            EXPECT_EQ(0u, source.Unread());
        }
    }
};
INSTANTIATE_TEST_SUITE_P(Readings, HTTPCaptures, g_readings, PrintReading);
} // namespace

TEST_P(HTTPCaptures, CurlChunkedUpload)
{
    ForBothLineEnds("curl-chunked-upload.http",
                    [](CmTextSource& source)
                    {
                        CmHTTPRequestLine line;
                        line.Receive(source.parser);
                        EXPECT_EQ("POST", line.m_method.text);
                        EXPECT_EQ("/upload", line.m_requestURI.text);
                        EXPECT_EQ(1u, line.m_version.minor);
                        CmHTTPMessageHeaders headers;
                        headers.Receive(source.parser);
                        EXPECT_EQ("chunked", headers.GetHeaderValue("transfer-encoding"));
                        EXPECT_EQ("text/plain", headers.GetHeaderValue("Content-Type"));
                        // The length is 0 although a body follows: its size comes from the chunks.
                        EXPECT_EQ(0u, headers.GetContentLength());

                        std::vector<uint64_t> sizes;
                        std::string data;
                        CmHTTPChunk chunk;
                        // The loop tests the length after receiving, so the closing chunk of size
                        // 0 is read and recorded as well. The one chunk object is reused, so its
                        // data is appended before the next Receive.
                        do
                        {
                            chunk.Receive(source.parser);
                            sizes.push_back(chunk.GetLength());
                            data.append(reinterpret_cast<const char*>(chunk.GetData(false)), chunk.GetLength());
                        } while (chunk.GetLength() > 0);
                        // A header section follows the last chunk. It is empty here, but it must
                        // be received to take the final blank line off the source.
                        CmHTTPMessageHeaders trailer;
                        trailer.Receive(source.parser);
                        EXPECT_TRUE(trailer.GetHeaders().empty());
                        // 12 is "first piece" with its LF, 3001 the 3000 x with theirs, 11 "last
                        // piece" with its own.
                        EXPECT_EQ((std::vector<uint64_t>{12, 3001, 11, 0}), sizes); // one chunk per piece curl read
                        EXPECT_EQ("first piece\n" + std::string(3000, 'x') + "\nlast piece\n", data);
                    });
}

// A form whose parts carry their lengths, as the search clients send it: the body read from the
// same parser straight after the headers.
TEST_P(HTTPCaptures, CurlFormWithPartLengths)
{
    // The order of calls matters: request line, headers, then for each part GetNextBodyPart
    // followed by Receive for exactly the part's length. The boundary comes out of the
    // Content-Type header in two steps, first splitting off the parameters, then taking the
    // boundary from them.
    ForBothLineEnds("curl-form.http",
                    [](CmTextSource& source)
                    {
                        CmHTTPRequestLine line;
                        line.Receive(source.parser);
                        CmHTTPMessageHeaders headers;
                        headers.Receive(source.parser);
                        std::string type, subtype, parameters, boundary, innerType;
                        CmHTTPMultipartBody::SplitContentType(headers.GetHeaderValue("Content-Type"), type, subtype,
                                                              parameters);
                        EXPECT_EQ("multipart", type);
                        EXPECT_EQ("form-data", subtype);
                        CmHTTPMultipartBody::ExtractBoundaryAndType(parameters, boundary, innerType);
                        // curl begins its boundary with a fixed run of dashes and ends it with
                        // random characters, so only the run is compared.
                        EXPECT_EQ(std::string(24, '-'), boundary.substr(0, 24));

                        // Only the header section has LF line ends here: the body keeps its CR LF delimiters.
                        CmHTTPMultipartBody body(boundary, innerType);
                        CmHTTPMultipartBodyDataPart part;
                        // ASSERT, because the part's length sizes the buffer filled below.
                        ASSERT_TRUE(body.GetNextBodyPart(source.parser, part));
                        EXPECT_EQ("text", part.GetContentType());
                        EXPECT_EQ("xml", part.GetContentSubtype());
                        std::string query(part.GetLength(), '\0');
                        part.Receive(source.parser, query.data(), query.size());
                        EXPECT_EQ("<query>camera 12</query>", query);

                        ASSERT_TRUE(body.GetNextBodyPart(source.parser, part));
                        EXPECT_EQ("octet-stream", part.GetContentSubtype());
                        std::string blob(part.GetLength(), '\0');
                        part.Receive(source.parser, blob.data(), blob.size());
                        std::string expected;
                        // The blob holds every byte value from 0 to 255, then a CR LF and dashes
                        // that resemble a delimiter: 256 + 6 = 262 bytes. It comes through whole
                        // only if the part is read by its length and not by searching for the next
                        // delimiter.
                        for (int i = 0; i < 256; ++i)
                            expected += static_cast<char>(i);
                        EXPECT_EQ(expected + "\r\n--\r\n", blob);

                        // This last call returns false and also consumes the closing delimiter;
                        // without it the source would have unread bytes.
                        EXPECT_FALSE(body.GetNextBodyPart(source.parser, part));
                    });
}

// curl sends no lengths in its parts; such a body is read whole by its Content-Length, and the
// multipart reader, which needs part lengths, stops at the first part's end.
TEST_P(HTTPCaptures, CurlFormWithoutPartLengths)
{
    // The body is read twice: once from the source by Content-Length, which leaves nothing unread,
    // and once more from a copy through the multipart reader.
    ForBothLineEnds(
        "curl-form-plain.http",
        [](CmTextSource& source)
        {
            CmHTTPRequestLine line;
            line.Receive(source.parser);
            CmHTTPMessageHeaders headers;
            headers.Receive(source.parser);
            CmHTTPMessageBody body;
            body.Receive(source.parser, headers.GetContentLength());
            const std::string text(reinterpret_cast<const char*>(body.GetData(false)), body.GetLength());
            // The CR LF pairs are expected in the LF pass too, as only the header section was
            // converted.
            EXPECT_NE(std::string::npos, text.find("Content-Disposition: form-data; name=\"name\"\r\n\r\nvalue\r\n"));

            std::string type, subtype, parameters, boundary, innerType;
            CmHTTPMultipartBody::SplitContentType(headers.GetHeaderValue("Content-Type"), type, subtype, parameters);
            CmHTTPMultipartBody::ExtractBoundaryAndType(parameters, boundary, innerType);
            // The first parser has already given up the body's bytes, so the multipart reader gets
            // a source of its own.
            CmTextSource inner(text);
            CmHTTPMultipartBody multipart(boundary, innerType);
            CmHTTPMultipartBodyDataPart part;
            ASSERT_TRUE(multipart.GetNextBodyPart(inner.parser, part));
            EXPECT_EQ(0u, part.GetLength());
            // With a part length of 0 the reader expects the delimiter straight after the part's
            // headers. It meets the bytes of "value" instead and fails.
            HTTPErrorOf([&] { multipart.GetNextBodyPart(inner.parser, part); }, CmHTTPError::ReceiveBodyPart);
        });
}

TEST_P(HTTPCaptures, PythonServerAnswers)
{
    // Answers start with a status line in place of the request line; the headers and a body of
    // Content-Length bytes follow as in a request.
    ForBothLineEnds("python-get.http",
                    [](CmTextSource& source)
                    {
                        CmHTTPStatusLine line;
                        line.Receive(source.parser);
                        EXPECT_EQ("HTTP/1.0", line.m_version.text);
                        EXPECT_EQ(200u, line.m_statusCode.code);
                        EXPECT_EQ("OK", line.m_reasonPhrase.text);
                        CmHTTPMessageHeaders headers;
                        headers.Receive(source.parser);
                        EXPECT_EQ("text/plain", headers.GetHeaderValue("Content-Type")); // sent as "Content-type"
                        // Position 0 means the value starts with this text; what follows the slash
                        // is left open.
                        EXPECT_EQ(0u, headers.GetHeaderValue("Server").find("SimpleHTTP/"));
                        CmHTTPMessageBody body;
                        body.Receive(source.parser, headers.GetContentLength());
                        EXPECT_EQ("Hello from the image server\n",
                                  std::string(reinterpret_cast<const char*>(body.GetData(false)), body.GetLength()));
                    });
    ForBothLineEnds("python-404.http",
                    [](CmTextSource& source)
                    {
                        CmHTTPStatusLine line;
                        line.Receive(source.parser);
                        EXPECT_EQ(404u, line.m_statusCode.code);
                        // The phrase contains spaces, so it must be taken up to the end of the
                        // line and not as a single word.
                        EXPECT_EQ("File not found", line.m_reasonPhrase.text);
                        CmHTTPMessageHeaders headers;
                        headers.Receive(source.parser);
                        EXPECT_EQ("close", headers.GetHeaderValue("Connection"));
                        CmHTTPMessageBody body;
                        body.Receive(source.parser, headers.GetContentLength());
                        const std::string html(reinterpret_cast<const char*>(body.GetData(false)), body.GetLength());
                        // The page is checked only at its start and for its error code, so the
                        // rest of its wording is free to differ.
                        EXPECT_EQ(0u, html.find("<!DOCTYPE HTML>"));
                        EXPECT_NE(std::string::npos, html.find("<p>Error code: 404</p>"));
                    });
}
