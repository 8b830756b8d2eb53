/*
 * Exercises the multipart reader on bodies written out as text, on a stream that notes the size of
 * its reads, and on real ffmpeg output. The usual path is to build the body text, hand its parser
 * to GetNextBodyPart, and take the data with ReadAll or Skip before asking for the next part.
 * Tests based on HTTPMultipartReading run once for each reading in g_readings and must give the
 * same results each time. Failures are compared by error code and by pieces of the message, which
 * also show how deeply an error was wrapped. The last test runs ffmpeg and needs it on the
 * machine.
 */
#include "Primitives/HTTP/HTTPMultipartBody.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/HTTP/HTTPMessageHeaders.h"
#include "Primitives/HTTP/HTTPTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

using namespace NmHTTP;
using namespace NmHTTPTest;

namespace
{
// The parameter goes to CmTextSource together with the text, so the expectations must not depend
// on how the octets are delivered.
class HTTPMultipartReading : public testing::TestWithParam<SmReading>
{
};
INSTANTIATE_TEST_SUITE_P(Readings, HTTPMultipartReading, g_readings, PrintReading);

// Each line in `headers` brings its own CR LF; the blank line that ends them is added here. The CR
// LF after the data already belongs to the next delimiter, so whatever is appended must start with
// "--frame".
std::string Part(const std::string& headers, const std::string& data)
{
    return "--frame\r\n" + headers + "\r\n" + data + "\r\n";
}

// Call it after GetNextBodyPart, which sets the remaining length. A part of length 0 gives an
// empty string without reading.
std::string ReadAll(CmHTTPParser& parser, CmHTTPMultipartBodyDataPart& part)
{
    std::string data(part.GetRemaining(), '\0');
    part.Receive(parser, data.data(), data.size());
    return data;
}

// Returns -1 when nothing is thrown, so a missing refusal fails the comparison with the expected 2
// or 3. Exceptions of other types pass through.
int32_t IntegrityCodeOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const NmError::CmIntegrityError& error)
    {
        return error.GetErrorCode();
    }
    return -1;
}

// Records the size of every read it is asked for.
class CmRecordingStream : public NmCommon::CmMemoryInputStream
{
public:
    using CmMemoryInputStream::CmMemoryInputStream;
    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override
    {
        // Noted before the base class reads, so this is the size asked for, not the size
        // delivered.
        sizes.push_back(size);
        return CmMemoryInputStream::Read(buffer, size, mode);
    }
    std::vector<uint64_t> sizes;
};
} // namespace

TEST_P(HTTPMultipartReading, PartsWithTheirTypesAndLengths)
{
    // The data holds a line break followed by "--frame" on purpose: only a reader that goes by
    // Content-Length gets past it unharmed.
    const std::string jpeg = "\xFF\xD8 data with\r\n--frame inside \xFF\xD9";
    // The parts differ in the order and letter case of their headers, in the plus sign of a length
    // and in the blanks after a delimiter.
    CmTextSource source(
        Part("Content-Type: image/jpeg; q=1\r\ncontent-length: " + std::to_string(jpeg.size()) + "\r\n", jpeg) +
            Part("X-Other: 1\r\nContent-Length: +3\r\nContent-Type: text/plain\r\n", "abc") +
            "--frame  \r\nContent-Length: 2\r\n\r\nxy\r\n--frame--\r\nepilogue",
        GetParam());
    CmHTTPMultipartBody body("frame", "image/jpeg");
    EXPECT_EQ("frame", body.GetBoundary());
    EXPECT_EQ("image/jpeg", body.GetType());
    CmHTTPMultipartBodyDataPart part;

    ASSERT_TRUE(body.GetNextBodyPart(source.parser, part));
    EXPECT_EQ("image", part.GetContentType());
    EXPECT_EQ("jpeg", part.GetContentSubtype());
    // The blank after the semicolon stays, because only the right end of the parameters is
    // trimmed.
    EXPECT_EQ(" q=1", part.GetParameters());
    EXPECT_EQ(jpeg.size(), part.GetLength());
    EXPECT_EQ(jpeg, ReadAll(source.parser, part));
    // ReadAll has used up the part, which the next call relies on.
    EXPECT_EQ(0u, part.GetRemaining());

    ASSERT_TRUE(body.GetNextBodyPart(source.parser, part));
    EXPECT_EQ("text", part.GetContentType());
    EXPECT_EQ(3u, part.GetLength());
    EXPECT_EQ("abc", ReadAll(source.parser, part));

    ASSERT_TRUE(body.GetNextBodyPart(source.parser, part)); // padding after the delimiter
    // The third part has no Content-Type, so the "text" of the second one must be gone.
    EXPECT_EQ("", part.GetContentType());
    part.Skip(source.parser);

    EXPECT_FALSE(body.GetNextBodyPart(source.parser, part));
    EXPECT_TRUE(body.IsFinished());
    EXPECT_EQ(0u, part.GetLength());
    EXPECT_TRUE(source.parser.CheckOCTET('e')); // the epilogue is not read
    // A finished body keeps answering false, though the epilogue is still there to be read.
    EXPECT_FALSE(body.GetNextBodyPart(source.parser, part));
}

TEST(HTTPMultipart, CloseDelimiterEndsTheBodyWithOrWithoutLineBreak)
{
    struct SmCase
    {
        const char* tail;
        // Expected result of IsCloseLineEnded.
        bool lineEnded;
        // What the parser holds, unconsumed, once the body has ended.
        const char* unread;
    };
    // In "--frame--\r" the CR is consumed before its LF is missed, so nothing is left unread
    // although the line does not count as ended. In the last case just the first of the two line
    // breaks is taken.
    for (const SmCase& test :
         {SmCase{"--frame--", false, ""}, SmCase{"--frame--XY", false, "XY"}, SmCase{"--frame--  \r\n", true, ""},
          SmCase{"--frame--\r", false, ""}, SmCase{"--frame--\r\n\r\nNext", true, "\r\nNext"}})
    {
        SCOPED_TRACE(test.tail);
        CmTextSource source(Part("Content-Length: 1\r\n", "a") + test.tail);
        CmHTTPMultipartBody body("frame", "");
        CmHTTPMultipartBodyDataPart part;
        ASSERT_TRUE(body.GetNextBodyPart(source.parser, part));
        part.Skip(source.parser);
        EXPECT_FALSE(body.GetNextBodyPart(source.parser, part));
        // The second call must leave the flag and the unread octets as they are.
        EXPECT_FALSE(body.GetNextBodyPart(source.parser, part));
        EXPECT_EQ(test.lineEnded, body.IsCloseLineEnded());
        const uint8_t* unread = source.parser.GetBufferedOctets();
        const uint64_t count = source.parser.GetBufferedOctetCount();
        EXPECT_EQ(test.unread, unread == nullptr ? std::string() : std::string(unread, unread + count));
    }
}

TEST_P(HTTPMultipartReading, Refusals)
{
    struct
    {
        std::string text;
        // A piece of the message that must occur somewhere in the full error text.
        const char* error;
    } const cases[] = {
        // An empty body: the close delimiter is not recognised right after the first delimiter.
        {"--frame\r\n--frame--\r\n", "expected octet of value 58, but found octet of value 13!"},
        {"--frame--\r\n", "expected carriage return, but found octet of value 45!"},
        {"--other\r\n", "Error parsing 'dash-boundary' using given boundary!"},
        // Without a Content-Length the data cannot be read, so the next delimiter is missed.
        {Part("Content-Type: text/plain\r\n", "data") + "--frame--", "expected carriage return, but found"},
        {"--frame\r\nContent-Length: 10\r\n\r\nshort", "Seems not to be in blocking mode!"},
    };
    // In the first case "--frame--" is read as a header name, and the CR turns up where the colon
    // should be. In the fourth the part has length 0, so Skip does nothing and the next call meets
    // the "d" of "data" where it expects CR.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CmTextSource source(c.text, GetParam());
        CmHTTPMultipartBody body("frame", "");
        CmHTTPMultipartBodyDataPart part;
        // The case with "short" announces 10 octets and has 5: its delimiter and headers are fine
        // and Skip is what fails, hence the other error code.
        const std::string error = HTTPErrorOf(
            [&]
            {
                while (body.GetNextBodyPart(source.parser, part))
                    part.Skip(source.parser);
            },
            Contains(c.text, "short") ? CmHTTPError::ReceiveBodyPartData : CmHTTPError::ReceiveBodyPart);
        EXPECT_TRUE(Contains(error, c.error)) << error;
        // Holds on both paths: GetNextBodyPart clears the part, and a failing Skip sets what
        // remains to 0.
        EXPECT_EQ(0u, part.GetRemaining());
        // A failure in the data part does not mark the body as finished, so these checks are for
        // failures of GetNextBodyPart alone.
        if (!Contains(c.text, "short"))
        {
            EXPECT_TRUE(Contains(error, "NmHTTP::CmHTTPMultipartBody::GetNextBodyPart (line ")) << error;
            EXPECT_TRUE(Contains(error, "Error receiving next multipart body part!\n")) << error;
            EXPECT_TRUE(body.IsFinished());
            EXPECT_FALSE(body.GetNextBodyPart(source.parser, part));
        }
        else
            EXPECT_TRUE(Contains(error, "Error skipping multipart body-part data!\n")) << error;
    }
}

TEST(HTTPMultipart, PartLengths)
{
    struct
    {
        const char* value;
        // Compared only when `valid` is true.
        uint64_t length;
        bool valid;
    } const cases[] = {
        {"12", 12, true},
        {"+12", 12, true},
        {" 12 ", 12, true},
        {"12abc", 12, true},
        {"9223372036854775807", 9223372036854775807u, true},
        {"-12", 0, false},
        {"", 0, false},
        {"   ", 0, false},
        {"abc", 0, false},
        {"+-1", 0, false},
        {"9223372036854775808", 0, false},
    };
    // The two long numbers sit on either side of the limit: 2^63 - 1 is accepted, one more is
    // refused.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        // No data follows the headers. GetNextBodyPart only records the length, so even the
        // largest one can be tested like this.
        CmTextSource source("--frame\r\nContent-Length: " + std::string(c.value) + "\r\n\r\n");
        CmHTTPMultipartBody body("frame", "");
        CmHTTPMultipartBodyDataPart part;
        if (c.valid)
        {
            ASSERT_TRUE(body.GetNextBodyPart(source.parser, part));
            EXPECT_EQ(c.length, part.GetLength());
            EXPECT_EQ(c.length, part.GetRemaining());
        }
        else
        {
            const std::string error =
                HTTPErrorOf([&] { body.GetNextBodyPart(source.parser, part); }, CmHTTPError::ReceiveHeaders);
            // Position 0 means that the message starts with the place of the throw itself, with no
            // outer error put before it.
            EXPECT_EQ(0u, error.find("NmHTTP::CmHTTPMultipartBody::GetNextBodyPart (line ")) << error;
            EXPECT_TRUE(Contains(error, ": Invalid content-length numerical parsed!")) << error;
            EXPECT_FALSE(body.IsFinished()); // not wrapped, and the body goes on
        }
    }
}

TEST(HTTPMultipart, DataPartReceiveAndSkip)
{
    // More than the 16384 octets of the work buffer, so that Skip has to go round twice.
    const std::string data(20000, 'd');
    const std::string text = "--frame\r\nContent-Length: 20000\r\n\r\n" + data + "\r\n--frame--";
    CmRecordingStream stream(text.data(), text.size());
    CmHTTPParser parser;
    parser.AttachStream(&stream, 0);
    CmHTTPMultipartBody body("frame", "");
    CmHTTPMultipartBodyDataPart part;
    ASSERT_TRUE(body.GetNextBodyPart(parser, part));

    char buffer[16] = {};
    // Both refusals come before any read, so all 20000 octets are still there and receiving 10
    // leaves 19990.
    EXPECT_EQ(2, IntegrityCodeOf([&] { part.Receive(parser, buffer, 20001); }));
    EXPECT_EQ(3, IntegrityCodeOf([&] { part.Receive(parser, nullptr, 10); }));
    part.Receive(parser, buffer, 10);
    EXPECT_EQ(19990u, part.GetRemaining());
    // Forgets the reads for the delimiter, the headers and the first 10 octets, leaving those of
    // Skip to be compared.
    stream.sizes.clear();
    part.Skip(parser);
    EXPECT_EQ((std::vector<uint64_t>{16384, 3606}), stream.sizes); // bounded work buffer, stops at the part's end
    EXPECT_EQ(0u, part.GetRemaining());
    part.Receive(parser, nullptr, 0); // nothing remains: nothing is read
    // Succeeds only if Skip stopped right before the line break of the close delimiter.
    EXPECT_FALSE(body.GetNextBodyPart(parser, part));

    // Announces 8 octets and holds 3, so the stream ends in the middle of the data.
    CmTextSource cut("--frame\r\nContent-Length: 8\r\n\r\nabc");
    CmHTTPMultipartBody other("frame", "");
    // The used `part` is passed in again; its type and length are replaced.
    ASSERT_TRUE(other.GetNextBodyPart(cut.parser, part));
    const std::string error =
        HTTPErrorOf([&] { part.Receive(cut.parser, buffer, 8); }, CmHTTPError::ReceiveBodyPartData);
    EXPECT_EQ(0u, error.find("NmHTTP::CmHTTPMultipartBodyDataPart::Receive (line ")) << error;
    EXPECT_TRUE(Contains(error, "Error receiving multipart body-part data!\n")) << error;
    EXPECT_EQ(0u, part.GetRemaining());
}

TEST(HTTPMultipart, Boundaries)
{
    // 70 characters is the longest boundary accepted; 71 and none at all are refused with code 2.
    EXPECT_NO_THROW(CmHTTPMultipartBody(std::string(70, 'b'), ""));
    EXPECT_EQ(2, IntegrityCodeOf([] { CmHTTPMultipartBody(std::string(71, 'b'), ""); }));
    EXPECT_EQ(2, IntegrityCodeOf([] { CmHTTPMultipartBody("", ""); }));
    EXPECT_TRUE(CmHTTPMultipartBody::IsValidBoundary("x"));
    EXPECT_FALSE(CmHTTPMultipartBody::IsValidBoundary(std::string(71, 'b')));

    const std::string boundary(70, 'b');
    // With length 0 the blank line after the headers is followed at once by the line break that
    // belongs to the close delimiter.
    CmTextSource source("--" + boundary + "\r\nContent-Length: 0\r\n\r\n\r\n--" + boundary + "--");
    CmHTTPMultipartBody body(boundary, "");
    CmHTTPMultipartBodyDataPart part;
    // There is no data, so the next part can be asked for without Skip.
    EXPECT_TRUE(body.GetNextBodyPart(source.parser, part));
    EXPECT_FALSE(body.GetNextBodyPart(source.parser, part));
}

TEST(HTTPMultipart, ContentTypeAndParameters)
{
    struct
    {
        const char* value;
        const char* type;
        const char* subtype;
        const char* parameters;
    } const splits[] = {
        {"multipart/x-mixed-replace; boundary=frame ", "multipart", "x-mixed-replace", " boundary=frame"},
        {"  image/jpeg", "image", "jpeg", ""},
        {"text / plain ;charset=utf-8", "text ", "plain", "charset=utf-8"},
        {"image/jpeg;", "image", "jpeg", ""},
        {"nonsense", "", "", ""},
    };
    // Blanks next to the slash are treated differently: "text / plain " gives "text " with its
    // blank kept, while "plain" is trimmed on both sides.
    for (const auto& s : splits)
    {
        // Filled beforehand so that an expected empty result proves the output was cleared, as for
        // "nonsense".
        std::string type = "x", subtype = "x", parameters = "x";
        CmHTTPMultipartBody::SplitContentType(s.value, type, subtype, parameters);
        EXPECT_EQ(s.type, type) << s.value;
        EXPECT_EQ(s.subtype, subtype) << s.value;
        EXPECT_EQ(s.parameters, parameters) << s.value;
    }

    struct
    {
        const char* parameters;
        const char* boundary;
        const char* type;
    } const extracts[] = {
        {"type=\"image/jpeg\"; boundary=frame", "frame", "image/jpeg"},
        {"BOUNDARY=\"--abc\"", "--abc", ""},
        {"charset=x; boundary=b1 ;type=t", "b1", "t"},
        {"boundary=\"unclosed; type=t", "", "t"},
        {"boundary=closed\"; type=t", "", "t"},
        {"boundary=; type=", "", ""},
        {"boundary=\"\"", "", ""},
        {"noequals", "", ""},
        {"", "", ""},
    };
    // A value with a quote on one side only is dropped, but the pairs after it are still read: the
    // unclosed boundary is lost and "t" is found. "noequals" ends the loop at once.
    for (const auto& e : extracts)
    {
        std::string boundary = "x", type = "x";
        CmHTTPMultipartBody::ExtractBoundaryAndType(e.parameters, boundary, type);
        EXPECT_EQ(e.boundary, boundary) << e.parameters;
        EXPECT_EQ(e.type, type) << e.parameters;
    }
}

// A live image stream as ffmpeg serves it: every part's data is one JPEG image, exactly the images
// ffmpeg writes for the same input as a plain MJPEG stream.
TEST(HTTPMultipart, FfmpegImageStream)
{
    NmTestSupport::CmTempDirectory dir;
    // Both runs share the source, size, frame count and quality, so the images can be compared
    // octet by octet.
    const std::string input = "-v error -f lavfi -i testsrc=size=48x32:rate=5 -frames:v 5 -q:v 8";
    RunTool("ffmpeg " + input + " -f mpjpeg -boundary_tag frame " + NmTestSupport::ShellQuoted(dir / "stream.mjpeg"));
    RunTool("ffmpeg " + input + " -f mjpeg " + NmTestSupport::ShellQuoted(dir / "images.mjpeg"));
    const auto contents = [](const std::string& path)
    {
        // Binary mode keeps image octets that look like line ends from being translated.
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string images = contents(dir / "images.mjpeg");
    // `contents` gives an empty string for a file that cannot be opened, so stop here in that
    // case.
    ASSERT_FALSE(images.empty());

    // The answer's header names the boundary, as the image server's does.
    const std::string answer =
        "Content-Type: multipart/x-mixed-replace;boundary=frame\r\n\r\n" + contents(dir / "stream.mjpeg");
    // Each reading gets its own source and starts again from the answer's first line.
    for (const SmReading reading : {SmReading{0, UINT64_MAX}, SmReading{7, 3}, SmReading{65536, 1000}})
    {
        SCOPED_TRACE(testing::PrintToString(reading));
        CmTextSource source(answer, reading);
        CmHTTPMessageHeaders headers;
        // Also takes the blank line after the headers, so the parser stands at the first
        // delimiter, where the body expects no line break.
        headers.Receive(source.parser);
        std::string type, subtype, parameters, boundary, innerType;
        CmHTTPMultipartBody::SplitContentType(headers.GetHeaderValue("content-type"), type, subtype, parameters);
        CmHTTPMultipartBody::ExtractBoundaryAndType(parameters, boundary, innerType);
        ASSERT_EQ("frame", boundary);

        CmHTTPMultipartBody body(boundary, innerType);
        CmHTTPMultipartBodyDataPart part;
        std::string received;
        // As many parts as the frames asked for with "-frames:v 5".
        for (int i = 0; i < 5; ++i)
        {
            ASSERT_TRUE(body.GetNextBodyPart(source.parser, part));
            EXPECT_EQ("image", part.GetContentType());
            EXPECT_EQ("jpeg", part.GetContentSubtype());
            const std::string image = ReadAll(source.parser, part);
            // A JPEG image starts with FF D8 and ends with FF D9; finding both at the edges shows
            // that the length fits the image exactly.
            EXPECT_EQ("\xFF\xD8", image.substr(0, 2));
            EXPECT_EQ("\xFF\xD9", image.substr(image.size() - 2));
            received += image;
        }
        // A plain MJPEG stream is the images one after another, so the joined parts must equal it.
        EXPECT_EQ(images, received);
        // ffmpeg ends without a close delimiter; the stream's end fails the next part.
        HTTPErrorOf([&] { body.GetNextBodyPart(source.parser, part); }, CmHTTPError::ReceiveBodyPart);
    }
}
