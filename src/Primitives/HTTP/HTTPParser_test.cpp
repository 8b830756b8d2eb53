/*
 * Checks CmHTTPParser by feeding it short literal messages and comparing the records it fills, the
 * octet left in the look-ahead and the text of its errors. The table-driven suites run under each
 * reading in g_readings, so one table has to give the same results however the stream's octets
 * reach the parser. A CmTextSource carries the text and the parser attached to it, and HTTPErrorOf
 * runs a call that must fail and hands back its error text. The plain tests after them fix the
 * buffer setup or bring their own stream, because they assert buffer counts, attachment and the
 * handling of streams that return nothing or claim too much.
 */
#include "Primitives/HTTP/HTTPParser.h"

#include "Primitives/HTTP/HTTPTestSupport.h"

#include <gtest/gtest.h>

using namespace NmHTTP;
using namespace NmHTTPTest;

namespace
{
// The parameter goes straight into CmTextSource in each TEST_P. A new table belongs on this
// fixture when its outcome must not depend on buffering, since the parser has separate one-pass
// paths for lines that lie whole in the buffer.
class HTTPParserReading : public testing::TestWithParam<SmReading>
{
};
// PrintReading supplies the test name suffixes, so it has to give each reading a distinct name
// made of characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Readings, HTTPParserReading, g_readings, PrintReading);

// A stream that has nothing to give, as a non-blocking socket without data.
class CmEmptyStream : public NmCommon::ImInputStream
{
public:
    // Zero octets without an exception is the case the parser has to turn into an error itself.
    uint64_t Read(void*, uint64_t, stream_mode_t) override { return 0; }
};
} // namespace

// A protocol name is matched first, then '/', digits, '.' and digits. "HTTPS/1.1" therefore fails
// at the 'S' (83) where '/' (47) is due, while "FTP" and lower-case "http" fail as names.
TEST_P(HTTPParserReading, Versions)
{
    // Accepted texts carry one octet after the version because a run of digits ends only at an
    // octet that is not a digit. In the wrapping case 4294967297 is 2^32 + 1, so major becomes 1
    // while the text keeps all ten digits; "020" is read as decimal 20.
    struct
    {
        const char* text;
        const char* token; // null: refused with `error`
        uint32_t major, minor;
        const char* error;
    } const cases[] = {
        {"HTTP/1.1 ", "HTTP/1.1", 1, 1, nullptr},
        {"SIP/2.0\r", "SIP/2.0", 2, 0, nullptr},
        {"HTTP/10.020\n", "HTTP/10.020", 10, 20, nullptr},
        {"HTTP/4294967297.1 ", "HTTP/4294967297.1", 1, 1, nullptr}, // the numbers wrap
        {"HTTPS/1.1", nullptr, 0, 0, "expected octet of value 47, but found octet of value 83!"},
        {"FTP/1.0", nullptr, 0, 0, "allowed protocols are HTTP and SIP!"},
        {"http/1.0", nullptr, 0, 0, "allowed protocols are HTTP and SIP!"},
        {"HTTP/1 ", nullptr, 0, 0, "expected octet of value 46, but found octet of value 32!"},
        {"HTTP/.1", nullptr, 0, 0, "expected decimal digit, but found octet of value 46!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CmTextSource source(c.text, GetParam());
        SmHTTPVersion version;
        // Leftover text shows that the rule clears the record before appending; otherwise the
        // result would start with "old".
        version.text = "old";
        if (c.token != nullptr)
        {
            source.parser.ParseHTTPVersion(&version);
            EXPECT_EQ(c.token, version.text);
            EXPECT_EQ(c.major, version.major);
            EXPECT_EQ(c.minor, version.minor);
        }
        else
        {
            const std::string error = HTTPErrorOf([&] { source.parser.ParseHTTPVersion(&version); }, 0);
            EXPECT_NE(std::string::npos, error.find(c.error)) << error;
            // Position 0 means the message starts with the qualified name of the throwing method,
            // not merely that it contains it.
            EXPECT_EQ(0u, error.find("NmHTTP::CmHTTPParser::")) << error;
        }
    }
}

// Setting names replaces the built-in pair instead of extending it, so HTTP is refused afterwards
// and the error lists the names in the order given.
TEST(HTTPParser, AllowedProtocolsReplaceHTTPAndSIP)
{
    CmTextSource rtsp("RTSP/1.0 ");
    rtsp.parser.SetAllowedProtocols({"ICE", "RTSP"});
    // The default is the first name in the list, whatever protocol the stream goes on to use.
    EXPECT_EQ("ICE", rtsp.parser.GetDefaultProtocol());
    SmHTTPVersion version;
    rtsp.parser.ParseHTTPVersion(&version);
    EXPECT_EQ("RTSP/1.0", version.text);

    CmTextSource http("HTTP/1.1 ");
    http.parser.SetAllowedProtocols({"ICE", "RTSP"});
    EXPECT_NE(
        std::string::npos,
        HTTPErrorOf([&] { http.parser.ParseHTTPVersion(&version); }, 0).find("allowed protocols are : ICE, RTSP!"));
    EXPECT_EQ("HTTP", CmHTTPParser().GetDefaultProtocol());
}

// The rules differ in what ends an element and what is an error. A separator ends a token, but an
// octet above 127 fails it even after "GE" has been taken. A request URI lets separators and
// control octet 1 through and also refuses octets above 127, while a reason phrase accepts those
// and stops at a tab. Each rule refuses an empty element.
TEST_P(HTTPParserReading, LineElements)
{
    using Rule = void (CmHTTPParser::*)(SmToken*, uint32_t);
    struct
    {
        // Default arguments are not available through a member pointer, so the calls below pass
        // step 0 explicitly.
        Rule rule;
        const char* text;
        const char* token; // null: refused with `error`
        uint8_t next;      // the look-ahead after the element
        const char* error;
    } const cases[] = {
        {&CmHTTPParser::ParseMethod, "GET /", "GET", ' ', nullptr},
        {&CmHTTPParser::ParseToken, "x-token.1~!\r", "x-token.1~!", '\r', nullptr},
        {&CmHTTPParser::ParseToken, "(abc", nullptr, 0, "found unexpected control or separator octet of value 40!"},
        {&CmHTTPParser::ParseToken,
         "\x01"
         "abc",
         nullptr, 0, "found unexpected control or separator octet of value 1!"},
        {&CmHTTPParser::ParseToken, "GE\xC3T", nullptr, 0, "expected character, but found octet of value 195!"},
        {&CmHTTPParser::ParseRequestURI, "/a?b=(c)#d HTTP", "/a?b=(c)#d", ' ', nullptr},
        {&CmHTTPParser::ParseRequestURI, "/x\x01y\n", "/x\x01y", '\n', nullptr},
        {&CmHTTPParser::ParseRequestURI, " /x", nullptr, 0, "found unexpected space octet!"},
        {&CmHTTPParser::ParseRequestURI, "\r\n", nullptr, 0, "found unexpected space octet!"},
        {&CmHTTPParser::ParseRequestURI, "/\xC3\xA9", nullptr, 0, "expected character, but found octet of value 195!"},
        {&CmHTTPParser::ParseReasonPhrase, "Not Found\r\n", "Not Found", '\r', nullptr},
        {&CmHTTPParser::ParseReasonPhrase, "Gel\xC3\xB6scht\n", "Gel\xC3\xB6scht", '\n', nullptr},
        {&CmHTTPParser::ParseReasonPhrase, "OK\tmore\r\n", "OK", '\t', nullptr},
        {&CmHTTPParser::ParseReasonPhrase, "\r\n", nullptr, 0, "found unexpected octet!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CmTextSource source(c.text, GetParam());
        SmToken token;
        token.text = "old";
        if (c.token != nullptr)
        {
            (source.parser.*c.rule)(&token, 0);
            EXPECT_EQ(c.token, token.text);
            // The delimiter must stay unconsumed, as the caller matches it next.
            EXPECT_TRUE(source.parser.CheckOCTET(c.next));
        }
        else
        {
            const std::string error = HTTPErrorOf([&] { (source.parser.*c.rule)(&token, 0); }, 0);
            EXPECT_NE(std::string::npos, error.find(c.error)) << error;
        }
    }
}

TEST_P(HTTPParserReading, StatusCodesAndChunkSizes)
{
    {
        CmTextSource source("404 ", GetParam());
        SmStatusCode code;
        source.parser.ParseStatusCode(&code);
        EXPECT_EQ(404u, code.code);
        EXPECT_EQ("404", code.text);
        // The second octet, 'a' (97), is refused, so the first digit alone does not make a status
        // code.
        CmTextSource bad("4a4", GetParam());
        EXPECT_NE(std::string::npos, HTTPErrorOf([&] { bad.parser.ParseStatusCode(&code); }, 0)
                                         .find("expected decimal digit, but found octet of value 97!"));
    }
    // The size ends at the first octet that is no hex digit: "1A;name=value" gives 1 * 16 + 10 =
    // 26 and leaves the extension unread. Sixteen digits f are exactly UINT64_MAX, and a
    // seventeenth significant digit no longer fits.
    struct
    {
        const char* text;
        uint64_t size;
        const char* error;
    } const cases[] = {
        {"1A;name=value\r\n", 26, nullptr},
        {"0\r\n", 0, nullptr},
        {"ffffffffffffffff\r\n", UINT64_MAX, nullptr},
        {"00000000000000000001\r\n", 1, nullptr}, // leading zeros are no significant digits
        {"10000000000000000\r\n", 0, "chunk size does not fit into 64 bits!"}, // once wrapped to 0: a false last chunk
        {"fffffffffffffffff\r\n", 0, "chunk size does not fit into 64 bits!"},
        {"g\r\n", 0, "expected hexadecimal digit, but found octet of value 103!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CmTextSource source(c.text, GetParam());
        SmChunkSize size;
        if (c.error == nullptr)
        {
            source.parser.ParseChunkSize(&size);
            EXPECT_EQ(c.size, size.size);
        }
        else
            EXPECT_NE(std::string::npos, HTTPErrorOf([&] { source.parser.ParseChunkSize(&size); }, 0).find(c.error));
    }
}

// The record's text is a normalised line, not the raw octets. Runs of blanks and folds become one
// space and trailing blanks vanish, so "A: a \t\r\n\t b  c" yields "A: a b c"; but no space is
// added where there was none, as "A:b" shows. Blanks before the colon are refused, as are control
// octets and 127 in the value, while octets above 127 pass.
TEST_P(HTTPParserReading, HeaderLines)
{
    struct
    {
        const char* text;
        const char* name; // null: refused with `error`
        const char* value;
        const char* line;
        const char* error;
    } const cases[] = {
        {"Content-Length:  42  \r\nX", "Content-Length", "42", "Content-Length: 42", nullptr},
        {"A:b\r\nX", "A", "b", "A:b", nullptr},
        {"A: a\r\n b\r\nX", "A", "a b", "A: a b", nullptr},
        {"A: a \t\r\n\t b  c\nX", "A", "a b c", "A: a b c", nullptr},
        {"A:\r\nX", "A", "", "A:", nullptr},
        {"A:   \r\nX", "A", "", "A:", nullptr},
        {"A: v\rX", "A", "v", "A: v", nullptr}, // CR alone ends the line
        {"A: v\nX", "A", "v", "A: v", nullptr},
        {"A: v\r\r", "A", "v", "A: v", nullptr}, // the second CR is the next line's
        {"Title: \xC3\xA9t\xC3\xA9 (x)\r\nX", "Title", "\xC3\xA9t\xC3\xA9 (x)", "Title: \xC3\xA9t\xC3\xA9 (x)",
         nullptr},
        {"A : v\r\n", nullptr, nullptr, nullptr, "expected octet of value 58, but found octet of value 32!"},
        {": v\r\n", nullptr, nullptr, nullptr, "found unexpected control or separator octet of value 58!"},
        {"A: a\x7F\r\n", nullptr, nullptr, nullptr, "Unexpected octet found parsing message header!"},
        {"A: a\x01z\r\n", nullptr, nullptr, nullptr, "Unexpected octet found parsing message header!"},
        {"A: \x01\r\n", nullptr, nullptr, nullptr, "Unexpected octet found parsing message header!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CmTextSource source(c.text, GetParam());
        SmMessageHeader header;
        // The cases with an empty value depend on this: the old value has to be cleared even when
        // nothing is appended.
        header.value = "old";
        if (c.name != nullptr)
        {
            source.parser.ParseMessageHeadersCRLF(&header);
            EXPECT_EQ(c.name, header.name);
            EXPECT_EQ(c.value, header.value);
            EXPECT_EQ(c.line, header.text);
            // The last octet of each accepted text belongs to what follows the line. It has to be
            // there because the parser must see the octet after a line end to tell a folded
            // continuation from a new line.
            EXPECT_TRUE(source.parser.CheckOCTET(c.text[std::string(c.text).size() - 1]));
        }
        else
        {
            const std::string error = HTTPErrorOf([&] { source.parser.ParseMessageHeadersCRLF(&header); }, 0);
            EXPECT_NE(std::string::npos, error.find(c.error)) << error;
        }
    }
    // A null record consumes the line all the same.
    CmTextSource source("A: a\r\n b\r\nX", GetParam());
    // The line is folded, so reaching 'X' also shows that the continuation was followed and not
    // left behind.
    source.parser.ParseMessageHeadersCRLF(nullptr);
    EXPECT_TRUE(source.parser.CheckOCTET('X'));
}

// A peer cannot make one element grow without end: the parser refuses it at the limit and has
// read no more than a buffer beyond it.
TEST_P(HTTPParserReading, LongElementsAreRefusedAtTheLimit)
{
    // 2^20 octets are 64 times the default limit of 16384.
    const std::string huge(1 << 20, 'a');
    // Octets count toward the limit even when they add nothing to the result: blanks inside a
    // value, blanks of a fold and leading zeros of a chunk size. The null records show that the
    // limit does not depend on text being kept.
    struct
    {
        std::string text;
        std::function<void(CmHTTPParser&)> parse;
    } const cases[] = {
        {huge + " ", [](CmHTTPParser& p) { p.ParseToken(nullptr); }},
        {"/" + huge + " ", [](CmHTTPParser& p) { p.ParseRequestURI(nullptr); }},
        {huge + "\r\n", [](CmHTTPParser& p) { p.ParseReasonPhrase(nullptr); }},
        {"Name: " + huge + "\r\n", [](CmHTTPParser& p) { p.ParseMessageHeadersCRLF(nullptr); }},
        {"Name: a" + std::string(1 << 20, ' ') + "b\r\n", [](CmHTTPParser& p) { p.ParseMessageHeadersCRLF(nullptr); }},
        {"Name: a\r\n" + std::string(1 << 20, ' ') + "b\r\n",
         [](CmHTTPParser& p) { p.ParseMessageHeadersCRLF(nullptr); }},
        {std::string(1 << 20, '0') + "1\r\n", [](CmHTTPParser& p) { p.ParseChunkSize(nullptr); }},
        {"HTTP/1." + std::string(1 << 20, '1') + "\r\n", [](CmHTTPParser& p) { p.ParseHTTPVersion(nullptr); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 10));
        CmTextSource source(c.text, GetParam());
        const std::string error = HTTPErrorOf([&] { c.parse(source.parser); }, 0);
        EXPECT_NE(std::string::npos, error.find("longer than 16384 octets!")) << error;
        // The bound allows 16384 octets for the element, 65536 for reading ahead and 16 for what
        // precedes it, such as "Name: ". For the first case, 1048577 octets long, more than 966641
        // must remain unread. A reading with a larger buffer would need a larger allowance.
        EXPECT_GT(source.Unread(), c.text.size() - 16384 - 65536 - 16);
    }

    CmTextSource source("abcdefghij abcdefghijk ", GetParam());
    // The limit is inclusive and starts afresh for each element: ten octets pass, and the eleven
    // of the second token are refused.
    source.parser.SetMaximumLineLength(10);
    SmToken token;
    source.parser.ParseToken(&token);
    EXPECT_EQ("abcdefghij", token.text);
    // Without this the second call would stop at the space and report a separator instead of the
    // length.
    source.parser.MatchSP(nullptr);
    EXPECT_NE(std::string::npos,
              HTTPErrorOf([&] { source.parser.ParseToken(&token); }, 0).find("element longer than 10 octets!"));
}

TEST(HTTPParser, OctetOperations)
{
    CmTextSource source("\r\n \tA7fx-rest", {64, UINT64_MAX});
    CmHTTPParser& p = source.parser;
    SmToken token;
    EXPECT_TRUE(p.CheckCR());
    EXPECT_TRUE(p.CheckCR()); // nothing consumed
    EXPECT_EQ('\r', p.MatchCR(&token));
    EXPECT_TRUE(p.CheckLF());
    EXPECT_EQ('\n', p.MatchLF(&token));
    EXPECT_TRUE(p.CheckSP());
    EXPECT_EQ(' ', p.MatchSP(&token));
    EXPECT_EQ('\t', p.MatchHT(&token));
    EXPECT_EQ('A', p.MatchCHAR(&token));
    EXPECT_EQ('7', p.MatchDIGIT(&token));
    EXPECT_EQ('f', p.MatchHEX(&token));
    // The null record consumes 'x' without keeping it, which is why it is missing from the
    // collected text.
    EXPECT_EQ('x', p.MatchOCTET('x', nullptr));
    EXPECT_EQ('-', p.MatchOCTET(&token));
    EXPECT_EQ("\r\n \tA7f-", token.text);

    // All cases run against the same 'r' (114), which works only because a refusal consumes
    // nothing.
    struct
    {
        std::function<void()> match;
        const char* location;
        const char* message;
    } const refusals[] = {
        {[&] { p.MatchCR(nullptr); }, "MatchCR", "expected carriage return, but found octet of value 114!"},
        {[&] { p.MatchLF(nullptr); }, "MatchLF", "expected line feed, but found octet of value 114!"},
        {[&] { p.MatchSP(nullptr); }, "MatchSP", "expected space, but found octet of value 114!"},
        {[&] { p.MatchHT(nullptr); }, "MatchHT", "expected horizontal space, but found octet of value 114!"},
        {[&] { p.MatchDIGIT(nullptr); }, "MatchDIGIT", "expected decimal digit, but found octet of value 114!"},
        {[&] { p.MatchHEX(nullptr); }, "MatchHEX", "expected hexadecimal digit, but found octet of value 114!"},
        {[&] { p.MatchOCTET('q', nullptr); }, "MatchOCTET",
         "expected octet of value 113, but found octet of value 114!"},
    };
    for (const auto& r : refusals)
    {
        const std::string error = HTTPErrorOf(r.match, 0);
        EXPECT_EQ(0u, error.find(std::string("NmHTTP::CmHTTPParser::") + r.location + " (line ")) << error;
        EXPECT_NE(std::string::npos, error.find(std::string(": Error parsing input: ") + r.message)) << error;
    }
    EXPECT_TRUE(p.CheckOCTET('r'));   // the failing octet stays in the look-ahead
    EXPECT_EQ('e', p.GetNextOctet()); // replaces the held one

    CmTextSource high("\xC3");
    EXPECT_NE(std::string::npos, HTTPErrorOf([&] { high.parser.MatchCHAR(nullptr); }, 0)
                                     .find("expected character, but found octet of value 195!"));
}

TEST(HTTPParser, MatchOctetsTakesBufferedOctetsFirst)
{
    CmTextSource source("0123456789", {64, UINT64_MAX});
    CmHTTPParser& p = source.parser;
    // Looking at the first octet fills the buffer, so the whole text is already held before any of
    // it is consumed.
    EXPECT_TRUE(p.CheckOCTET('0'));
    EXPECT_EQ(10u, p.GetBufferedOctetCount()); // the look-ahead counts
    char out[8] = {};
    // The count is passed by reference and changed, so it has to be a variable and be set again
    // before each call.
    uint64_t count = 4;
    p.MatchOCTETS(count, out);
    EXPECT_EQ(0u, count);
    EXPECT_EQ("0123", std::string(out, 4));
    EXPECT_EQ(6u, p.GetBufferedOctetCount());
    EXPECT_EQ('4', p.MatchOCTET(nullptr));
    EXPECT_EQ(5u, p.GetBufferedOctetCount());

    // A null destination is accepted when there is nothing to move; with a count of 1 it is
    // refused before anything is consumed, as the five octets read further down show.
    count = 0;
    p.MatchOCTETS(count, nullptr);
    count = 1;
    const std::string error = HTTPErrorOf([&] { p.MatchOCTETS(count, nullptr); }, 0);
    EXPECT_NE(std::string::npos, error.find("Error invalid (NULL) output buffer given!\n")) << error;
    EXPECT_NE(std::string::npos, error.find("NULL output buffer given!: error code 2")) << error;

    // Past the end: the count says how many are still missing.
    count = 8;
    EXPECT_NE(std::string::npos, HTTPErrorOf([&] { p.MatchOCTETS(count, out); }, 0)
                                     .find("Error reading from input stream. Seems not to be in blocking mode!"));
    // Five of the eight requested octets were left, so 8 - 5 = 3 are missing, and those that
    // arrived are already in the destination.
    EXPECT_EQ(3u, count);
    EXPECT_EQ("56789", std::string(out, 5));

    CmTextSource unbuffered("abc", {0, UINT64_MAX});
    EXPECT_TRUE(unbuffered.parser.CheckOCTET('a'));
    // Without a buffer the held 'a' is not part of this count, yet MatchOCTETS still delivers it
    // first.
    EXPECT_EQ(0u, unbuffered.parser.GetBufferedOctetCount());
    count = 3;
    unbuffered.parser.MatchOCTETS(count, out);
    EXPECT_EQ("abc", std::string(out, 3));
}

TEST(HTTPParser, StreamAttachment)
{
    CmHTTPParser parser;
    std::string error = HTTPErrorOf([&] { parser.AttachStream(nullptr, 16); }, 0);
    EXPECT_EQ(0u, error.find("NmHTTP::CmHTTPParser::AttachStream")) << error;
    EXPECT_NE(std::string::npos, error.find("Error attaching input stream to HTTP parser!\n")) << error;
    EXPECT_NE(std::string::npos, error.find("Error invalid input stream given!: error code 2")) << error;

    // The refused attachment leaves the parser without a stream, so even a mere look fails.
    error = HTTPErrorOf([&] { parser.CheckCR(); }, 0);
    EXPECT_NE(std::string::npos, error.find("Error no valid input stream given (may have been detached)!\n"));
    EXPECT_NE(std::string::npos, error.find("No valid input stream available!: error code 2"));

    // Detaching drops what the buffer holds; the stream goes on where the buffer's read ended.
    const std::string text = "abcdefghij";
    // The stream hands out at most 4 octets a read, so the first fetch takes "abcd" although the
    // buffer has room for 16. After detaching, "bcd" is gone and the next attachment starts at
    // 'e'.
    NmCommon::CmMemoryInputStream stream(text.data(), text.size(), 4);
    parser.AttachStream(&stream, 16);
    EXPECT_TRUE(parser.CheckOCTET('a'));
    EXPECT_EQ(&stream, parser.DetachStream());
    EXPECT_EQ(0u, parser.GetBufferedOctetCount());
    EXPECT_EQ(nullptr, parser.DetachStream());
    HTTPErrorOf([&] { parser.MatchOCTET(nullptr); }, 0);
    parser.AttachStream(&stream, 0);
    EXPECT_EQ('e', parser.MatchOCTET(nullptr));
    EXPECT_EQ(0u, parser.GetBufferedOctetCount());

    // A stream without data fails every fetch, buffered or not.
    CmEmptyStream empty;
    for (const uint64_t bufferSize : {0u, 64u})
    {
        parser.AttachStream(&empty, bufferSize);
        // The second round shows that a failed fetch leaves no look-ahead behind; if it did,
        // CheckLF would return instead of throwing.
        for (int i = 0; i < 2; ++i)
            EXPECT_NE(std::string::npos,
                      HTTPErrorOf([&] { parser.CheckLF(); }, 0)
                          .find("Error reading from input stream. Seems not to be in blocking mode!"));
    }
}

TEST(HTTPParser, Steps)
{
    CmTextSource source("HTTP/1.1 200");
    SmHTTPVersion version;
    // Nonzero numbers and a marker text make visible that step 99 resets the numbers and leaves
    // the text alone.
    version.major = version.minor = 7;
    version.text = "kept";
    source.parser.ParseHTTPVersion(&version, 99);
    EXPECT_EQ(0u, version.major);
    EXPECT_EQ(0u, version.minor);
    EXPECT_EQ("kept", version.text);
    EXPECT_TRUE(source.parser.CheckOCTET('H')); // nothing consumed
    EXPECT_NE(std::string::npos,
              HTTPErrorOf([&] { source.parser.ParseHTTPVersion(&version, 3); }, 0).find("unsupported step 3!"));
}

// A stream that claims more octets than it was asked for would have written past the buffer.
TEST(HTTPParser, StreamClaimingTooMuchIsRefused)
{
    class CmBoastingStream : public NmCommon::ImInputStream
    {
    public:
        uint64_t Read(void* buffer, uint64_t size, stream_mode_t) override
        {
            // Only one octet is written, so the claim alone is false and the test itself stays
            // within the buffer.
            static_cast<char*>(buffer)[0] = 'x';
            return size + 1;
        }
    } stream;
    CmHTTPParser parser;
    // If the parser asks for the full 8 octets it is told 9; taken as the fill level, that would
    // make it read beyond its buffer.
    parser.AttachStream(&stream, 8);
    EXPECT_NE(std::string::npos,
              HTTPErrorOf([&] { parser.CheckCR(); }, 0).find("more octets returned than asked for!"));
}
