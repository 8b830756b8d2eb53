/*
 * Checks how request lines, status lines, header blocks, bodies and chunks are received and sent,
 * and how their failures are reported. Inputs are texts served through CmTextSource; the
 * parameterized tests repeat them for the readings in g_readings, so a result must not depend on
 * how the octets are delivered. Tables pair an input with the expected fields or with a part of
 * the error text. HTTPErrorOf runs a call that must fail and hands back the text to search. Small
 * local streams supply the failures that no input text can cause.
 */
#include "Primitives/Common/MemoryOutputStream.h"
#include "Primitives/HTTP/HTTPChunk.h"
#include "Primitives/HTTP/HTTPMessageBody.h"
#include "Primitives/HTTP/HTTPMessageHeaders.h"
#include "Primitives/HTTP/HTTPOutput.h"
#include "Primitives/HTTP/HTTPRequestLine.h"
#include "Primitives/HTTP/HTTPStatusLine.h"
#include "Primitives/HTTP/HTTPTestSupport.h"

#include <gtest/gtest.h>

#include <new>

using namespace NmHTTP;
using namespace NmHTTPTest;

namespace
{
// GetParam() is the reading to pass to CmTextSource; tests that do not vary it use plain TEST.
class HTTPMessageReading : public testing::TestWithParam<SmReading>
{
};
INSTANTIATE_TEST_SUITE_P(Readings, HTTPMessageReading, g_readings, PrintReading);

// Logs every write and flush, so tests see what went out in which call.
class CmLoggingStream : public NmCommon::ImOutputStream
{
public:
    // Reports the whole size as taken, so one block handed to WriteAll shows up as one W(...)
    // entry. The text is built with its size, which keeps null bytes in the log.
    uint64_t Write(const void* buffer, uint64_t size, stream_mode_t) override
    {
        log += "W(" + std::string(static_cast<const char*>(buffer), size) + ")";
        return size;
    }
    void Flush() override
    {
        // Throws a plain CmError, not a CmHTTPError, so that a test can tell a passed error from a
        // wrapped one. It throws before logging, so a failed flush leaves no F.
        if (failFlush)
            throw NmError::CmError("flush", "disk gone");
        log += "F";
    }
    std::string log;
    bool failFlush = false;
};

// A stream that takes nothing, as a non-blocking socket with a full send buffer.
class CmStuckStream : public NmCommon::ImOutputStream
{
public:
    // A result of 0 without an exception must become an error in the sender instead of an endless
    // loop.
    uint64_t Write(const void*, uint64_t, stream_mode_t) override { return 0; }
    void Flush() override {}
};

// A stream whose reads fail the way an exhausted allocator does.
class CmOutOfMemoryStream : public NmCommon::ImInputStream
{
public:
    // std::bad_alloc is no NmError::CmError, so it exercises the separate allocation branch of
    // RethrowAsHTTPError.
    uint64_t Read(void*, uint64_t, stream_mode_t) override { throw std::bad_alloc(); }
};
} // namespace

TEST_P(HTTPMessageReading, RequestLines)
{
    // A case with a method is an accepted line, and all its fields are compared; a case without
    // one must fail. A line without a version is accepted and read as HTTP/0.9, whichever line end
    // it has. A second space, a blank before the line end and a missing URI are refused.
    struct
    {
        const char* text;
        const char* method; // null: refused with `error`
        const char* uri;
        const char* version;
        uint32_t major, minor;
        // Octet values in the texts are decimal: 88 is 'X', 32 a space and 13 a carriage return.
        const char* error;
    } const cases[] = {
        {"POST /search HTTP/1.1\r\n", "POST", "/search", "HTTP/1.1", 1, 1, nullptr},
        {"GET /x?a=b HTTP/1.0\n", "GET", "/x?a=b", "HTTP/1.0", 1, 0, nullptr},
        {"INVITE sip:cam@10.0.0.1 SIP/2.0\r\n", "INVITE", "sip:cam@10.0.0.1", "SIP/2.0", 2, 0, nullptr},
        {"GET /x\r\n", "GET", "/x", "HTTP/0.9", 0, 9, nullptr},
        {"GET /x\n", "GET", "/x", "HTTP/0.9", 0, 9, nullptr},
        {"GET  /x HTTP/1.1\r\n", nullptr, nullptr, nullptr, 0, 0, "found unexpected space octet!"},
        {"GET /x HTTP/1.1\rX", nullptr, nullptr, nullptr, 0, 0, "expected line feed, but found octet of value 88!"},
        {"GET /x HTTP/1.1 \r\n", nullptr, nullptr, nullptr, 0, 0, "expected line feed, but found octet of value 32!"},
        {"GET\r\n", nullptr, nullptr, nullptr, 0, 0, "expected space, but found octet of value 13!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CmTextSource source(c.text, GetParam());
        CmHTTPRequestLine line;
        if (c.method != nullptr)
        {
            line.Receive(source.parser);
            EXPECT_EQ(c.method, line.m_method.text);
            EXPECT_EQ(c.uri, line.m_requestURI.text);
            EXPECT_EQ(c.version, line.m_version.text);
            EXPECT_EQ(c.major, line.m_version.major);
            EXPECT_EQ(c.minor, line.m_version.minor);
            // The line end belongs to the line; an octet left over would be taken for the start of
            // the headers.
            EXPECT_EQ(0u, source.Unread());
        }
        else
        {
            const std::string error =
                HTTPErrorOf([&] { line.Receive(source.parser); }, CmHTTPError::ReceiveRequestLine);
            // Position 0 means that the text starts with the location of the receiving method. The
            // line number after "(line " is not compared.
            EXPECT_EQ(0u, error.find("NmHTTP::CmHTTPRequestLine::Receive (line ")) << error;
            EXPECT_TRUE(Contains(error, ": Error receiving request line!\n")) << error;
            EXPECT_TRUE(Contains(error, c.error)) << error;
        }
    }
}

TEST(HTTPMessage, SendingLines)
{
    NmCommon::CmMemoryOutputStream out(1); // one byte a write: the loop must take them all
    CmHTTPRequestLine request;
    request.SetMethod("POST");
    request.SetRequestURI("/search?q=1");
    request.SetHTTPVersion("HTTP/1.1");
    request.Send(out);
    CmTextSource simple("GET /x\r\n");
    CmHTTPRequestLine received;
    received.Receive(simple.parser);
    received.Send(out); // a simple request goes out without a version again

    CmHTTPStatusLine status;
    status.SetHTTPVersion("HTTP/1.1");
    status.SetStatusCode("404");
    status.SetReasonPhrase("Not Found");
    status.Send(out);
    // All three lines are compared as one string, so a missing or doubled line end between them
    // shows as well.
    EXPECT_EQ("POST /search?q=1 HTTP/1.1\r\nGET /x\r\nHTTP/1.1 404 Not Found\r\n", out.GetData());

    // The second half turns to failures: both Send methods must report under their own code, with
    // the cause inside the text.
    CmStuckStream stuck;
    std::string error = HTTPErrorOf([&] { request.Send(stuck); }, CmHTTPError::SendRequestLine);
    EXPECT_TRUE(Contains(error, "Error sending request line!\n")) << error;
    EXPECT_TRUE(Contains(error, "Seems not to be in blocking mode!")) << error;
    error = HTTPErrorOf([&] { status.Send(stuck); }, CmHTTPError::SendStatusLine);
    EXPECT_EQ(0u, error.find("NmHTTP::CmHTTPStatusLine::Send (line ")) << error;
}

TEST_P(HTTPMessageReading, StatusLines)
{
    // A status code has exactly three digits: in "20 OK" the space (32) stands where the third
    // digit must be, and in "2000" the fourth digit '0' (48) stands where a space must be. An
    // empty phrase is refused, and a tab (9) ends the phrase, so the line end is missed there.
    struct
    {
        const char* text;
        uint32_t code; // 0: refused with `error`
        const char* phrase;
        const char* error;
    } const cases[] = {
        {"HTTP/1.0 404 File not found\r\n", 404, "File not found", nullptr},
        {"HTTP/1.1 200 OK\n", 200, "OK", nullptr},
        {"SIP/2.0 180 Ringing\r\n", 180, "Ringing", nullptr},
        {"HTTP/1.1 200 OK\tmore\r\n", 0, nullptr, "expected line feed, but found octet of value 9!"},
        {"HTTP/1.1 200 \r\n", 0, nullptr, "found unexpected octet!"},
        {"HTTP/1.1 20 OK\r\n", 0, nullptr, "expected decimal digit, but found octet of value 32!"},
        {"HTTP/1.1 2000 OK\r\n", 0, nullptr, "expected space, but found octet of value 48!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CmTextSource source(c.text, GetParam());
        CmHTTPStatusLine line;
        if (c.code != 0)
        {
            line.Receive(source.parser);
            EXPECT_EQ(c.code, line.m_statusCode.code);
            // The text is compared through std::to_string, which works because no accepted code
            // here has a leading zero.
            EXPECT_EQ(std::to_string(c.code), line.m_statusCode.text);
            EXPECT_EQ(c.phrase, line.m_reasonPhrase.text);
            EXPECT_EQ(0u, source.Unread());
        }
        else
        {
            const std::string error = HTTPErrorOf([&] { line.Receive(source.parser); }, CmHTTPError::ReceiveStatusLine);
            EXPECT_TRUE(Contains(error, "NmHTTP::CmHTTPStatusLine::Receive (line ")) << error;
            EXPECT_TRUE(Contains(error, c.error)) << error;
        }
    }
}

TEST_P(HTTPMessageReading, HeaderBlocks)
{
    // One block with several special forms: a value folded onto a second line, whose break and
    // indent become one space; a name repeated in other case; a line ending in a bare line feed; a
    // header without a value; and text behind the empty line.
    CmTextSource source("Content-Length: 5\r\nX-Multi: a\r\n  b\r\ncontent-length: 9\nEmpty:\r\n\r\nbody", GetParam());
    CmHTTPMessageHeaders headers;
    // Has to vanish: Receive clears the list before it reads, so old headers never mix with new
    // ones.
    headers.AddHeader("Old", "gone");
    headers.Receive(source.parser);
    // An ASSERT, because the next line indexes the vector and must not run when it is too short.
    ASSERT_EQ(4u, headers.GetHeaders().size());
    EXPECT_EQ("X-Multi: a b", headers.GetHeaders()[1].text);
    EXPECT_EQ("a b", headers.GetHeaderValue("x-multi"));
    EXPECT_EQ("5", headers.GetHeaderValue("CONTENT-LENGTH")); // the first of two wins
    EXPECT_EQ(5u, headers.GetContentLength());
    EXPECT_EQ("", headers.GetHeaderValue("Empty"));
    EXPECT_EQ("", headers.GetHeaderValue("Old"));
    // The empty line is consumed and reading stops there, so the first octet of the body comes
    // next.
    EXPECT_TRUE(source.parser.CheckOCTET('b'));

    // A block that is just its empty line is valid. It leaves no headers, not even the four of the
    // block before.
    CmTextSource none("\nrest", GetParam());
    headers.Receive(none.parser);
    EXPECT_TRUE(headers.GetHeaders().empty());
    EXPECT_TRUE(none.parser.CheckOCTET('r'));

    // The line "C" has no colon: 58 is the colon that was expected, 13 the carriage return found
    // instead.
    CmTextSource broken("A: b\r\nC\r\n\r\n", GetParam());
    const std::string error = HTTPErrorOf([&] { headers.Receive(broken.parser); }, CmHTTPError::ReceiveHeaders);
    EXPECT_TRUE(Contains(error, "NmHTTP::CmHTTPMessageHeaders::Receive (line ")) << error;
    EXPECT_TRUE(Contains(error, "Error receiving message headers!\n")) << error;
    EXPECT_TRUE(Contains(error, "expected octet of value 58, but found octet of value 13!")) << error;
}

TEST(HTTPMessage, HeaderCountIsBounded)
{
    std::string block;
    // Exactly the default maximum, which must still pass; the line added further down is number
    // 129.
    for (int i = 0; i < 128; ++i)
        block += "H" + std::to_string(i) + ": v\r\n";
    CmHTTPMessageHeaders headers;
    CmTextSource full(block + "\r\n");
    headers.Receive(full.parser);
    EXPECT_EQ(128u, headers.GetHeaders().size());

    CmTextSource over(block + "One-More: v\r\n\r\n");
    // The same object is used again: its 128 headers are cleared first and do not count towards
    // the new block.
    const std::string error = HTTPErrorOf([&] { headers.Receive(over.parser); }, CmHTTPError::ReceiveHeaders);
    EXPECT_TRUE(Contains(error, "more than 128 message headers!")) << error;

    // The maximum belongs to the object and holds for later calls: A and B are accepted, C throws.
    headers.SetMaximumCount(2);
    CmTextSource three("A: 1\r\nB: 2\r\nC: 3\r\n\r\n");
    EXPECT_TRUE(Contains(HTTPErrorOf([&] { headers.Receive(three.parser); }, CmHTTPError::ReceiveHeaders),
                         "more than 2 message headers!"));
}

TEST(HTTPMessage, ContentLength)
{
    // The value is read as a prefix: white space, one sign, digits, then stop, so "12abc" gives 12
    // and "abc" gives 0. 2147483647 is the largest signed 32-bit number and the result for
    // anything larger, also for twenty nines, which would not fit into 64 bits.
    struct
    {
        const char* value; // null: no header
        uint64_t length;
    } const cases[] = {
        {nullptr, 0},
        {"", 0},
        {"42", 42},
        {"-5", 0},
        {"12abc", 12},
        {"  +7", 7},
        {"abc", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999", 2147483647},
        {"-99999999999", 0},
    };
    for (const auto& c : cases)
    {
        CmHTTPMessageHeaders headers;
        if (c.value != nullptr)
            headers.AddHeader("Content-Length", c.value);
        // A null char pointer must not be streamed, so the case without a header prints "(none)".
        EXPECT_EQ(c.length, headers.GetContentLength()) << (c.value ? c.value : "(none)");
    }
}

// The headers go out in one write, and the body's flush comes after them and before its data.
// A line break inside a header would end its line early and start lines of the text's own.
TEST(HTTPMessage, HeadersWithLineBreaksAreNotSent)
{
    // Carriage return and line feed are refused alone and together, in the value as well as in the
    // name, even at the very end of the name.
    const std::pair<std::string, std::string> cases[] = {
        {"Key", "a\r\nInjected: yes"}, {"Key", "a\nb"}, {"Key", "a\rb"}, {"Ke\ny", "a"}, {"Key\r\n", "a"}};
    for (const auto& [name, value] : cases)
    {
        EXPECT_TRUE(
            Contains(HTTPErrorOf([&] { HeaderLine(name, value); }, CmHTTPError::SendHeaders), "holds a line break"));
        CmHTTPMessageHeaders headers;
        headers.AddHeader(name, value);
        // AddHeader accepted the pair without an error; the refusal comes when Send builds the
        // line.
        CmLoggingStream out;
        EXPECT_TRUE(Contains(HTTPErrorOf([&] { headers.Send(out); }, CmHTTPError::SendHeaders), "holds a line break"));
        EXPECT_EQ("", out.log) << "nothing written";
    }
    // A blank inside a value is no line break and goes out unchanged.
    EXPECT_EQ("Key: a b\r\n", HeaderLine("Key", "a b"));
}

TEST(HTTPMessage, SendingHeadersAndBody)
{
    CmHTTPMessageHeaders headers;
    headers.AddHeader("Content-Type", "text/xml");
    headers.AddHeader("Content-Length", "5");
    // For an added header the text is put together by AddHeader, not by the parser.
    EXPECT_EQ("Content-Type: text/xml", headers.GetHeaders()[0].text);
    uint8_t data[] = {'h', 'e', 'l', 'l', 'o'};
    CmHTTPMessageBody body;
    // The body borrows the array: without ownership it must not pass memory from the stack to
    // delete[].
    body.SetData(5, sizeof data, data, false);
    CmLoggingStream out;
    headers.Send(out);
    body.Send(out);
    // The log fixes both count and order: one write for all headers with their empty line, then
    // the flush made by the body, then its data.
    EXPECT_EQ("W(Content-Type: text/xml\r\nContent-Length: 5\r\n\r\n)FW(hello)", out.log);

    // A failed flush passes as it is; a failed write is the body's error.
    out.failFlush = true;
    // The handler for CmHTTPError stands first, so a wrapped flush error is caught there and
    // reported as a failure instead of reaching the handler for the expected CmError.
    try
    {
        body.Send(out);
        ADD_FAILURE() << "no error";
    }
    catch (const CmHTTPError&)
    {
        ADD_FAILURE() << "the flush error was wrapped";
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_EQ("disk gone", error.GetMessage());
    }
    // The flush of this stream does nothing, so it is the write that fails, and this time the
    // error is wrapped.
    CmStuckStream stuck;
    EXPECT_TRUE(Contains(HTTPErrorOf([&] { body.Send(stuck); }, CmHTTPError::SendBody), "Error sending message body!"));
    EXPECT_TRUE(Contains(HTTPErrorOf([&] { headers.Send(stuck); }, CmHTTPError::SendHeaders),
                         "Error sending message headers!"));
}

TEST_P(HTTPMessageReading, Bodies)
{
    // Larger than the first block of 65536 bytes, so Fill has to grow it: 131072, 262144 and then
    // 300000, where doubling is cut off at the length.
    std::string data(300000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    CmTextSource source(data + "next", GetParam());
    CmHTTPMessageBody body;
    body.Receive(source.parser, data.size());
    EXPECT_EQ(data.size(), body.GetLength());
    EXPECT_EQ(data.size(), body.GetCapacity()); // grown to exactly the length
    EXPECT_EQ(data, std::string(reinterpret_cast<const char*>(body.GetData(false)), body.GetLength()));
    EXPECT_TRUE(source.parser.CheckOCTET('n'));

    // The next, shorter body reuses the block.
    uint8_t* const block = body.GetData(false);
    // 4 bytes fit into the capacity of 300000, so ReceiveData allocates nothing and writes from
    // the start of the block.
    body.Receive(source.parser, 4);
    EXPECT_EQ(block, body.GetData(false));
    EXPECT_EQ("next", std::string(reinterpret_cast<const char*>(block), 4));
    EXPECT_EQ(0u, source.Unread());

    // Taken over by the caller, the block is no longer freed by the body.
    uint8_t* const detached = body.GetData(true);
    // GetData(true) ends the ownership but leaves the pointer in the body. SetData clears it, so
    // the body does not refer to the block after delete[].
    body.SetData(0, 0, nullptr, false);
    delete[] detached;
}

TEST(HTTPMessage, BodyIntoTheCallersBlock)
{
    uint8_t caller[8] = {};
    {
        CmTextSource source("abcdefghijklmnop");
        CmHTTPMessageBody body;
        // Length 0 with a capacity of 8 offers the array as empty room to be filled.
        body.SetData(0, sizeof caller, caller, false);
        // A length equal to the capacity still counts as large enough; an owned block is taken for
        // more than 8 bytes.
        body.Receive(source.parser, 8);
        EXPECT_EQ(caller, body.GetData(false)); // large enough: filled in place, still the caller's
        EXPECT_EQ("abcdefgh", std::string(reinterpret_cast<char*>(caller), 8));

        // Writes "ijk" over the first three bytes and leaves the other five, which gives the
        // "ijkdefgh" checked below.
        body.Receive(source.parser, 3);
        EXPECT_EQ(caller, body.GetData(false));

        // Too small: an owned block takes the data and the caller's stays as it was.
        CmTextSource longer("0123456789");
        // 10 bytes exceed the capacity of 8. The new block is filled from offset 0, and nothing is
        // written to or copied from the array.
        body.Receive(longer.parser, 10);
        EXPECT_NE(caller, body.GetData(false));
        EXPECT_EQ("ijkdefgh", std::string(reinterpret_cast<char*>(caller), 8));
        EXPECT_EQ("0123456789", std::string(reinterpret_cast<char*>(body.GetData(false)), 10));
    } // the owned block is freed here, the caller's is not (the address sanitizer checks both)
}

// A peer announcing a large body gets memory only as its data arrives, and never beyond the
// maximum; what did arrive is counted.
TEST_P(HTTPMessageReading, BodyLengthsFromPeersAreBounded)
{
    CmTextSource shortData(std::string(100, 'x'), GetParam());
    CmHTTPMessageBody body;
    // 200 << 20 is 209715200 bytes, below the default maximum, so the length is accepted and the
    // call fails for lack of data.
    std::string error = HTTPErrorOf([&] { body.Receive(shortData.parser, 200 << 20); }, CmHTTPError::ReceiveBody);
    EXPECT_TRUE(Contains(error, "NmHTTP::CmHTTPMessageBody::Receive (line ")) << error;
    EXPECT_TRUE(Contains(error, "Error receiving message body!\n")) << error;
    EXPECT_EQ(100u, body.GetLength());
    // Just the first block of 65536 bytes exists, since 100 bytes never filled it.
    EXPECT_LE(body.GetCapacity(), 65536u);
    CmTextSource huge(std::string(100, 'x'), GetParam());
    // 2147483647 is above the default maximum of 256 << 20, which is the 268435456 in the text.
    EXPECT_TRUE(Contains(HTTPErrorOf([&] { body.Receive(huge.parser, 2147483647); }, CmHTTPError::ReceiveBody),
                         "more than the maximum of 268435456 bytes!"));

    // 200 octets for two calls: the first takes 100, exactly the maximum set below, and the
    // refused one must leave the other 100.
    CmTextSource tooLong(std::string(200, 'x'), GetParam());
    body.SetMaximumLength(100);
    EXPECT_EQ(100u, body.GetMaximumLength());
    body.Receive(tooLong.parser, 100);
    error = HTTPErrorOf([&] { body.Receive(tooLong.parser, 101); }, CmHTTPError::ReceiveBody);
    EXPECT_TRUE(Contains(error, "Error receiving 101 bytes: more than the maximum of 100 bytes!")) << error;
    EXPECT_EQ(100u, tooLong.Unread()); // refused before reading
    EXPECT_EQ(CmHTTPDataBlock::DefaultMaximumLength, CmHTTPMessageBody().GetMaximumLength());
}

TEST(HTTPMessage, AllocationFailuresAreRefusals)
{
    // The exception comes out of a read inside the parser, so it passes through the catch block of
    // the receiver under test.
    CmOutOfMemoryStream stream;
    CmHTTPParser parser;
    parser.AttachStream(&stream, 0);
    CmHTTPMessageBody body;
    std::string error = HTTPErrorOf([&] { body.Receive(parser, 10); }, CmHTTPError::ReceiveBody);
    EXPECT_TRUE(Contains(error, "Error receiving message body!\n")) << error;
    // This text belongs to the error that RethrowAsHTTPError puts inside in place of the
    // bad_alloc.
    EXPECT_TRUE(Contains(error, ": Error allocating memory!")) << error;
    CmHTTPMessageHeaders headers;
    // For the remaining receivers the returned text is not examined; what counts is the failure
    // with the code of that receiver.
    HTTPErrorOf([&] { headers.Receive(parser); }, CmHTTPError::ReceiveHeaders);
    CmHTTPChunk chunk;
    HTTPErrorOf([&] { chunk.Receive(parser); }, CmHTTPError::ReceiveChunk);
    CmHTTPRequestLine request;
    HTTPErrorOf([&] { request.Receive(parser); }, CmHTTPError::ReceiveRequestLine);
}

TEST_P(HTTPMessageReading, Chunks)
{
    const std::string data26 = "abcdefghijklmnopqrstuvwxyz";
    // Three chunks: 1A is 26, in upper case and with an extension to skip; 5 uses bare line feeds
    // for both its line ends; 0 is the last one, with a trailer behind it.
    CmTextSource source("1A;name=value\r\n" + data26 + "\r\n5\nhello\n0\r\nTrailer: t\r\n\r\n", GetParam());
    CmHTTPChunk chunk;
    chunk.Receive(source.parser);
    EXPECT_EQ(26u, chunk.GetLength());
    EXPECT_EQ(data26, std::string(reinterpret_cast<const char*>(chunk.GetData(false)), 26));
    chunk.Receive(source.parser);
    // The block still has room for 26 bytes and holds older letters behind "hello", so the length
    // decides where the content ends.
    EXPECT_EQ("hello", std::string(reinterpret_cast<const char*>(chunk.GetData(false)), chunk.GetLength()));
    chunk.Receive(source.parser);
    EXPECT_EQ(0u, chunk.GetLength());
    CmHTTPMessageHeaders trailer; // the last chunk leaves its trailer to the caller
    trailer.Receive(source.parser);
    EXPECT_EQ("t", trailer.GetHeaderValue("Trailer"));
    EXPECT_EQ(0u, source.Unread());

    // The first size is 2 to the power of 64, one more than 64 bits can hold. The others have a
    // wrong octet after the data, data that stops after 3 of 5 bytes, an endless extension, a size
    // above the maximum, and no size at all.
    struct
    {
        std::string text;
        const char* error;
    } const refusals[] = {
        {"10000000000000000\r\n\r\n", "chunk size does not fit into 64 bits!"},
        {"5\r\nhelloX", "expected line feed, but found octet of value 88!"},
        {"5\r\nhel", "Seems not to be in blocking mode!"},
        {"5;" + std::string(20000, 'e') + "\r\nhello\r\n", "chunk-size line longer than 16384 octets!"},
        {"100001\r\n", "Error receiving 1048577 bytes: more than the maximum of 1048576 bytes!"},
        {"\r\n", "expected hexadecimal digit, but found octet of value 13!"},
    };
    for (const auto& r : refusals)
    {
        // The trace is cut to 20 characters, as one of the texts is longer than 20000.
        SCOPED_TRACE(r.text.substr(0, 20));
        CmTextSource bad(r.text, GetParam());
        CmHTTPChunk limited;
        // 1 << 20 is 1048576, and hexadecimal 100001 is 1048577, one byte too many.
        limited.SetMaximumLength(1 << 20);
        const std::string error = HTTPErrorOf([&] { limited.Receive(bad.parser); }, CmHTTPError::ReceiveChunk);
        EXPECT_TRUE(Contains(error, "NmHTTP::CmHTTPChunk::Receive (line ")) << error;
        EXPECT_TRUE(Contains(error, "Error receiving chunk!\n")) << error;
        EXPECT_TRUE(Contains(error, r.error)) << error;
    }
}

// Chunks sent and received again give the same data, whatever the sizes.
TEST_P(HTTPMessageReading, ChunkedBodyRoundTrip)
{
    // Takes at most 1000 bytes a write, so the chunk of 70000 bytes goes out in many pieces.
    NmCommon::CmMemoryOutputStream out(1000);
    std::string sent;
    // In hexadecimal the sizes are 1, f, 10, 1000 and 11170, so lines of one to five digits occur.
    // 70000 bytes also exceed the first block of 65536 on the receiving side, and the final 0
    // writes the last chunk.
    for (const uint64_t size : {1u, 15u, 16u, 4096u, 70000u, 0u})
    {
        std::string data(size, '\0');
        // The values continue from the chunk before, so chunk borders leave no mark in the data.
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<char>(sent.size() + i);
        sent += data;
        CmHTTPChunk chunk;
        // The chunk borrows the string's memory, which is why it is sent in the same pass, before
        // the string goes away.
        chunk.SetData(size, size, reinterpret_cast<uint8_t*>(data.data()), false);
        chunk.Send(out);
    }
    // For the last chunk Send writes just its size line; this is the empty line that closes the
    // trailer, here one without headers.
    NmHTTP::WriteAll(out, "\r\n", 2);
    // The length of 9 is given because the one data byte is a null, at which the literal would
    // otherwise end.
    EXPECT_EQ(0u, out.GetData().find(std::string("1\r\n\0\r\nf\r\n", 9)));
    // 7 characters: the line end after the 70000 bytes (2), the size line of the last chunk (3)
    // and the empty line (2).
    EXPECT_EQ("\r\n0\r\n\r\n", out.GetData().substr(out.GetData().size() - 7));

    CmTextSource source(out.GetData(), GetParam());
    std::string received;
    CmHTTPChunk chunk;
    // The last chunk is received like the others, appends nothing, and ends the loop by its length
    // of 0.
    do
    {
        chunk.Receive(source.parser);
        received.append(reinterpret_cast<const char*>(chunk.GetData(false)), chunk.GetLength());
    } while (chunk.GetLength() > 0);
    // Takes the empty line after the last chunk; otherwise 2 octets would remain unread.
    CmHTTPMessageHeaders().Receive(source.parser);
    EXPECT_EQ(sent, received);
    EXPECT_EQ(0u, source.Unread());

    CmStuckStream stuck;
    // The chunk has length 0 by now, so it is the size line whose write fails.
    EXPECT_TRUE(Contains(HTTPErrorOf([&] { chunk.Send(stuck); }, CmHTTPError::SendChunk), "Error sending chunk!"));
}

// A chunked body collected in one block: sizes of every kind (extensions, upper case, leading zeros,
// both line ends), the trailer left to the caller, the block grown only as the data arrives.
TEST_P(HTTPMessageReading, ChunkedBodies)
{
    std::string text, sent;
    // The sizes are 1, 15, 16, 4095, 4096 and 70000 bytes, 78223 in all.
    const char* const lines[] = {"1", "f;name=value", "0010", "FFF", "1000", "11170"};
    for (size_t i = 0; i < std::size(lines); ++i)
    {
        // stoull stops at the semicolon, so "f;name=value" gives 15, and in base 16 it takes upper
        // case and leading zeros.
        const uint64_t size = std::stoull(lines[i], nullptr, 16);
        std::string data(size, '\0');
        for (size_t k = 0; k < size; ++k)
            data[k] = static_cast<char>(sent.size() + k);
        sent += data;
        const char* const end = i % 2 == 0 ? "\r\n" : "\n";
        text += lines[i] + std::string(end) + data + end;
    }
    CmTextSource source(text + "0\r\nTrailer: t\r\n\r\nnext", GetParam());
    CmHTTPMessageBody body;
    body.ReceiveChunked(source.parser);
    EXPECT_EQ(sent.size(), body.GetLength());
    EXPECT_EQ(sent, std::string(reinterpret_cast<const char*>(body.GetData(false)), body.GetLength()));
    // The capacity goes 1, 16, 32, 4127, 8254, 65536, 131072: a full block gets the larger of
    // twice its size and the bytes needed, the latter counted up to 65536. The last step stays
    // below 2 * 78223 = 156446.
    EXPECT_LE(body.GetCapacity(), 2 * sent.size());
    CmHTTPMessageHeaders trailer;
    trailer.Receive(source.parser);
    EXPECT_EQ("t", trailer.GetHeaderValue("Trailer"));
    EXPECT_TRUE(source.parser.CheckOCTET('n'));

    // Into the caller's block while it is large enough; beyond it, an owned block takes all of it.
    uint8_t caller[8] = {};
    // Two bodies in a row: 3 + 2 bytes fit into the array of 8, 4 + 5 bytes do not.
    CmTextSource small("3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n4\r\nfghi\r\n5\r\njklmn\r\n0\r\n\r\n", GetParam());
    // Replaces the owned block left from the body above, which is freed here.
    body.SetData(0, sizeof caller, caller, false);
    body.ReceiveChunked(small.parser);
    CmHTTPMessageHeaders().Receive(small.parser);
    EXPECT_EQ(caller, body.GetData(false));
    EXPECT_EQ("abcde", std::string(reinterpret_cast<char*>(caller), body.GetLength()));
    body.ReceiveChunked(small.parser);
    EXPECT_NE(caller, body.GetData(false));
    EXPECT_EQ("fghijklmn", std::string(reinterpret_cast<char*>(body.GetData(false)), body.GetLength()));
    // The move happens when the array is full: "fghi" and then "jklm" are written to it, the 8
    // bytes are copied into an owned block of 16, and "n" is added there.
    EXPECT_EQ("fghi", std::string(reinterpret_cast<char*>(caller), 4));

    // Many small chunks: the block doubles rather than growing chunk by chunk.
    std::string tiny;
    for (int i = 0; i < 3000; ++i)
        tiny += "1\r\n" + std::string(1, static_cast<char>('a' + i % 26)) + "\r\n";
    CmTextSource many(tiny + "0\r\n\r\n", GetParam());
    CmHTTPMessageBody collected;
    collected.ReceiveChunked(many.parser);
    EXPECT_EQ(3000u, collected.GetLength());
    // Whenever the block is full, the next chunk needs a single byte more, so doubling decides the
    // new size; 2048 is too small for 3000 bytes.
    EXPECT_EQ(4096u, collected.GetCapacity()); // 1, 2, 4, ... 4096
}

// The maximum bounds the whole body and is checked before a chunk's data is read; a chunk larger
// than its data costs no memory beyond what arrived; every refusal is the body's.
TEST_P(HTTPMessageReading, ChunkedBodiesAreBounded)
{
    // Hexadecimal 3c is 60 and 32 is 50: the first chunk fits the maximum of 100 set below, both
    // together would make 110.
    CmTextSource source("3c\r\n" + std::string(60, 'x') + "\r\n32\r\n" + std::string(50, 'y') + "\r\n0\r\n\r\n",
                        GetParam());
    CmHTTPMessageBody body;
    body.SetMaximumLength(100);
    std::string error = HTTPErrorOf([&] { body.ReceiveChunked(source.parser); }, CmHTTPError::ReceiveBody);
    EXPECT_TRUE(Contains(error, "NmHTTP::CmHTTPMessageBody::ReceiveChunked (line ")) << error;
    EXPECT_TRUE(Contains(error, "Error receiving message body!\n")) << error;
    EXPECT_TRUE(Contains(error, "Error receiving 50 bytes after 60: more than the maximum of 100 bytes!")) << error;
    EXPECT_EQ(60u, body.GetLength());
    // The 7 octets besides the data are its line end (2), the size line of the last chunk (3) and
    // the empty line (2).
    EXPECT_EQ(50u + 7, source.Unread()); // refused before reading

    // Hexadecimal c800000 is 209715200, below the default maximum, so the size is accepted and the
    // missing data ends the call. A new body is used because the other one is limited to 100.
    CmTextSource shortData("c800000\r\n" + std::string(100, 'x'), GetParam());
    CmHTTPMessageBody large;
    error = HTTPErrorOf([&] { large.ReceiveChunked(shortData.parser); }, CmHTTPError::ReceiveBody);
    EXPECT_TRUE(Contains(error, "Seems not to be in blocking mode!")) << error;
    EXPECT_EQ(100u, large.GetLength());
    EXPECT_LE(large.GetCapacity(), 65536u);

    // These run on the body still limited to 100 bytes. ReceiveChunked resets the length on entry,
    // hence "after 0" although 60 bytes were held. The size of sixteen f is the largest 64-bit
    // number and must be refused without the sum wrapping around. In the last case an empty line
    // stands where the next size is expected.
    struct
    {
        std::string text;
        const char* error;
    } const refusals[] = {
        {"10000000000000000\r\n\r\n", "chunk size does not fit into 64 bits!"},
        {"ffffffffffffffff\r\n", "Error receiving 18446744073709551615 bytes after 0: more than the maximum"},
        {"5\r\nhelloX", "expected line feed, but found octet of value 88!"},
        {"5;" + std::string(20000, 'e') + "\r\nhello\r\n", "chunk-size line longer than 16384 octets!"},
        {"5\r\nhello\r\n\r\n", "expected hexadecimal digit, but found octet of value 13!"},
    };
    for (const auto& r : refusals)
    {
        SCOPED_TRACE(r.text.substr(0, 20));
        CmTextSource bad(r.text, GetParam());
        error = HTTPErrorOf([&] { body.ReceiveChunked(bad.parser); }, CmHTTPError::ReceiveBody);
        EXPECT_TRUE(Contains(error, r.error)) << error;
    }

    // The line limit holds for the size's digits too.
    CmTextSource limited("fff\r\n" + std::string(4095, 'z') + "\r\n1000\r\nzz", GetParam());
    limited.parser.SetMaximumLineLength(3);
    // Raised from 100, as otherwise the 4095 bytes of the first chunk would be refused before the
    // line limit is reached.
    body.SetMaximumLength(1 << 20);
    error = HTTPErrorOf([&] { body.ReceiveChunked(limited.parser); }, CmHTTPError::ReceiveBody);
    EXPECT_TRUE(Contains(error, "longer than 3 octets!")) << error;
    // The first chunk was stored completely, so it stays counted although the next size line
    // failed.
    EXPECT_EQ(4095u, body.GetLength());
}
