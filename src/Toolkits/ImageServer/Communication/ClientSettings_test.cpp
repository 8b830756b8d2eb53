/*
 * Checks the readers and writers of the connection settings: authorization XML, connect parameters
 * and server URIs. Two kinds of test work together. Tables with expected values written out cover
 * the records and the fault messages, while the tests that call AskPython send the same inputs to
 * Python's own URL functions and compare answer by answer. Those tests check the number of answers
 * before they index into them. No state passes from one test to another, so they can run in
 * whatever order.
 */
#include "Toolkits/ImageServer/Communication/AuthorizationSettings.h"
#include "Toolkits/ImageServer/Communication/ConnectParameters.h"
#include "Toolkits/ImageServer/Communication/ServerAddress.h"

#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ImageServer/Communication/CommunicationTestSupport.h"

#include <gtest/gtest.h>

using namespace NmImageServer;
using NmImageServerTest::AskPython;

namespace
{
// An empty method leaves the attribute out altogether instead of writing method="", so
// Authorization("", x) tests a missing method. Both arguments are pasted in unescaped and must
// already be valid inside XML.
std::string Authorization(const std::string& method, const std::string& inner)
{
    return "<authorization" + (method.empty() ? "" : " method=\"" + method + "\"") + ">" + inner + "</authorization>";
}

const std::string UserAndPassword = "<user_name>operator</user_name><password>s3cret</password>";
} // namespace

// Method names match in whatever case. The protocol matters for basic: "http" gives method 3,
// while "Soap" or no protocol gives 4. For windows, "HTTP" still gives 4, with the windows flag
// set to 1.
TEST(AuthorizationSettings, MethodsGiveTheirRecords)
{
    struct
    {
        // The blanks around " p w " must survive, so a password is not trimmed. An empty
        // update_key is accepted as long as the attribute is there; the faults test below covers
        // its absence.
        std::string xml;
        uint32_t method;
        uint32_t windows;
        std::string user, password, token, updateKey;
    } const cases[] = {
        {Authorization("BASIC", UserAndPassword), 4, 0, "operator", "s3cret", "", ""},
        {Authorization("basic", UserAndPassword + "<protocol>http</protocol>"), 3, 0, "operator", "s3cret", "", ""},
        {Authorization("Basic", UserAndPassword + "<protocol>Soap</protocol>"), 4, 0, "operator", "s3cret", "", ""},
        {Authorization("windows", UserAndPassword + "<protocol>HTTP</protocol>"), 4, 1, "operator", "s3cret", "", ""},
        {Authorization("anonymous", ""), 1, 0, "", "", "", ""},
        {Authorization("Anonymous", "<password> p w </password>"), 1, 0, "", " p w ", "", ""},
        {Authorization("TOKEN", "<token update_key=\"k1\">abc.def</token>"), 5, 0, "", "", "abc.def", "k1"},
        {Authorization("token", "<token update_key=\"\">abc</token>"), 5, 0, "", "", "abc", ""},
    };
    for (const auto& c : cases)
    {
        // Adds the row's XML to each failure message, which is the only way to tell which row of
        // the table failed.
        SCOPED_TRACE(c.xml);
        const SmAuthorizationSettings settings = ReadAuthorizationSettings(c.xml);
        EXPECT_EQ(c.method, settings.method);
        EXPECT_EQ(c.windows, settings.windowsCredentials);
        EXPECT_EQ(c.user, settings.userName);
        EXPECT_EQ(c.password, settings.password);
        EXPECT_EQ(c.token, settings.token);
        EXPECT_EQ(c.updateKey, settings.tokenUpdateKey);
    }
}

// Each fault names the path it concerns; none names a secret.
TEST(AuthorizationSettings, FaultsNameTheirPath)
{
    // The code follows the kind of fault: 0 for an invalid type, which includes empty elements, 1
    // for a value outside the accepted ones, 2 for a value that is absent.
    struct
    {
        // Presence is tested before content: with basic, an empty user_name and no password
        // reports the password. The last two rows differ only by a slash: a well-formed document
        // with another root names 'authorization', text that does not parse names
        // '/authorization'.
        std::string xml;
        int32_t code;
        std::string message;
    } const cases[] = {
        {Authorization("anonymous", "<password></password>"), 0,
         "Argument '/authorization/password' has invalid type!"},
        {Authorization("token", "<token>abc</token>"), 0,
         "Argument '/authorization/token/update_key' has invalid type!"},
        {Authorization("token", "<token update_key=\"k\"/>"), 0, "Argument '/authorization/token' has invalid type!"},
        {Authorization("token", ""), 2, "Expected a value for argument '/authorization/token'!"},
        {Authorization("digest", UserAndPassword), 1,
         "Argument '/authorization/method' has invalid value 'digest' specified!"},
        {Authorization("", UserAndPassword), 0, "Argument '/authorization/method' has invalid type!"},
        {Authorization("basic", "<password>s3cret</password>"), 2,
         "Expected a value for argument '/authorization/user_name'!"},
        {Authorization("basic", "<user_name></user_name>"), 2,
         "Expected a value for argument '/authorization/password'!"},
        {Authorization("windows", "<user_name></user_name><password>s3cret</password>"), 0,
         "Argument '/authorization/user_name' has invalid type!"},
        {Authorization("basic", UserAndPassword + "<protocol>FTP</protocol>"), 1,
         "Argument '/authorization/protocol' has invalid value 'FTP' specified!"},
        {Authorization("basic", UserAndPassword + "<protocol/>"), 0,
         "Argument '/authorization/protocol' has invalid type!"},
        {"<auth method=\"basic\"/>", 2, "Expected a value for argument 'authorization'!"},
        {"<authorization method=\"basic\">", 2, "Expected a value for argument '/authorization'!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.xml);
        try
        {
            // Reaching the line after this call means nothing was thrown. ADD_FAILURE does not end
            // the test, so the remaining rows still run.
            ReadAuthorizationSettings(c.xml);
            ADD_FAILURE() << "read";
        }
        catch (const NmToolkit::ImInvalidArgumentError& error)
        {
            EXPECT_EQ(c.code, error.GetErrorCode());
            EXPECT_EQ(c.message, error.GetMessage());
            EXPECT_EQ("", error.GetDetail());
        }
    }
}

// The text form against Python's quote_plus, which encodes the same characters.
TEST(ConnectParameters, TextAgreesWithPython)
{
    // The values hold what the encoding must handle: separators, blanks, control characters,
    // multi-byte text and a byte that is not UTF-8. For example "a+b=c d" becomes "a%2Bb%3Dc+d",
    // and of "~._-!*'()" only the first four characters stay as they are.
    const std::vector<SmConnectParameters> records = {
        {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", "", "", ""},
        {"cam 1", "stream/2", "track&3", "a+b=c d"},
        {"", "s", "", "~._-!*'()"},
        {"\xc3\xa9\n\r\t%", "", "t", "\x01\xff"},
    };
    std::vector<std::string> inputs;
    // The separator is added as a char, because appending the literal "\0" would add nothing. No
    // field may contain a NUL itself, or the script's split would no longer give four pieces.
    for (const SmConnectParameters& r : records)
        inputs.push_back(r.id + '\0' + r.streamId + '\0' + r.trackId + '\0' + r.connectionToken);
    // The script sees one input at a time as the bytes x and leaves its results in out. It drops
    // an empty streamid or trackid, but writes id and connectiontoken even when they are empty.
    const auto answers = AskPython("i, s, t, k = x.split(b'\\0')\n"
                                   "q = lambda v: quote_plus(v, safe='')\n"
                                   "parts = ['id=' + q(i)] + (['streamid=' + q(s)] if s else [])"
                                   " + (['trackid=' + q(t)] if t else []) + ['connectiontoken=' + q(k)]\n"
                                   "out = ['&'.join(parts)]",
                                   inputs);
    // An ASSERT and not an EXPECT, since the loop below indexes answers by the position of the
    // record.
    ASSERT_EQ(records.size(), answers.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        ASSERT_EQ(1u, answers[i].size());
        const std::string text = SmConnectParameters::ToString(records[i]);
        EXPECT_EQ(answers[i][0], text);
        // The round trip must restore the exact bytes; a streamid or trackid left out of the text
        // comes back as an empty string.
        const SmConnectParameters back = SmConnectParameters::Parse(text);
        EXPECT_EQ(records[i].id, back.id);
        EXPECT_EQ(records[i].streamId, back.streamId);
        EXPECT_EQ(records[i].trackId, back.trackId);
        EXPECT_EQ(records[i].connectionToken, back.connectionToken);
    }
}

// Parsing against Python's parse_qsl, which skips the same pieces (empty, without "=", empty
// value) and unescapes with unquote_plus; the last piece of a key wins.
TEST(ConnectParameters, ParseAgreesWithPython)
{
    // In the second text the later id wins, giving "b", "s+1" becomes "s 1", and "x%zzy" stays as
    // it is because zz is not hexadecimal. In "id==%3D" only the first "=" separates, so the value
    // is "==".
    const std::vector<std::string> texts = {
        "id=abc&&streamid=&trackid&connectiontoken=t%20k",
        "id=a&id=b&streamid=s+1&trackid=%7e%2F&connectiontoken=x%zzy",
        "connectiontoken=only",
        "",
        "&&&",
        "id==%3D&connectiontoken=a=b",
        "id=%E2%82%AC+%2b",
    };
    // Latin-1 maps each byte to one character and back, so the comparison is by bytes: "%E2%82%AC"
    // comes back as three bytes, not as one decoded character. Building a dict from the pairs
    // keeps the last value of a repeated key.
    const auto answers = AskPython("d = dict(parse_qsl(x.decode('latin-1'), encoding='latin-1'))\n"
                                   "g = lambda k: d.get(k, '').encode('latin-1')\n"
                                   "out = [g('id'), g('streamid'), g('trackid'), g('connectiontoken')]",
                                   texts);
    ASSERT_EQ(texts.size(), answers.size());
    for (size_t i = 0; i < texts.size(); ++i)
    {
        SCOPED_TRACE(texts[i]);
        ASSERT_EQ(4u, answers[i].size());
        const SmConnectParameters parsed = SmConnectParameters::Parse(texts[i]);
        EXPECT_EQ(answers[i][0], parsed.id);
        EXPECT_EQ(answers[i][1], parsed.streamId);
        EXPECT_EQ(answers[i][2], parsed.trackId);
        EXPECT_EQ(answers[i][3], parsed.connectionToken);
    }
}

// Keys are case-sensitive, so "ID" is refused although "id" is known. A key is unescaped before it
// is compared and reported, which is why "a%20b" appears as "a b".
TEST(ConnectParameters, UnknownKeysAreRefusedByExactName)
{
    for (const std::string key : {"ID", "token", "a%20b"})
    {
        SCOPED_TRACE(key);
        try
        {
            // The valid id in front shows that one good parameter does not make up for an unknown
            // one.
            SmConnectParameters::Parse("id=1&" + key + "=2");
            ADD_FAILURE() << "parsed";
        }
        catch (const NmToolkit::ImInvalidArgumentError& error)
        {
            const std::string shown = key == "a%20b" ? "a b" : key;
            EXPECT_EQ(0, error.GetErrorCode());
            EXPECT_EQ("Argument 'Unexpected connect param: \"" + shown +
                          "\". Allowed parameters are \"id\", \"streamid\", \"trackid\" and \"connectiontoken\".' "
                          "has invalid type!",
                      error.GetMessage());
            EXPECT_EQ("", error.GetDetail());
        }
    }
}

// A record with only an id still writes "connectiontoken=", while streamid and trackid vanish from
// the text.
TEST(ConnectParameters, IdOnlyWritesIdAndEmptyToken)
{
    SmConnectParameters parameters;
    parameters.SetId("cam 7");
    EXPECT_EQ("id=cam+7&connectiontoken=", SmConnectParameters::ToString(parameters));
    parameters.SetConnectionToken("t");
    EXPECT_EQ("t", parameters.GetConnectionToken());
}

// Host, port and scheme against Python's urlsplit; Python refuses a port above 65535 as well.
TEST(ServerAddress, AgreesWithPython)
{
    // The list covers defaults and limits: no scheme means http, surrounding blanks are dropped,
    // "[::1]" loses its brackets, "00080" is 80, and 65535 is the last port accepted. Port 0 and
    // an empty port both fall back to the scheme's default.
    const std::vector<std::string> uris = {
        "https://cam.example:8443/x",
        "HTTPS://cam.example",
        "cam.example",
        "cam.example:8080",
        " \thttp://10.0.0.5/ \n",
        "https://[::1]:7001/p",
        "ftp://cam.example",
        "rtsp://cam.example:554",
        "http://cam.example:70000",
        "http://cam.example:65535",
        "http://cam.example:65536",
        "http://cam.example:0",
        "http://cam.example:00080",
        "http://:80/",
        "http://cam.example:/",
    };
    // s.port raises ValueError for a port out of range; the script turns that into -1 so that it
    // can be told from a missing port, which is None. The expression "port or" then replaces both
    // None and 0 by 443 or 80.
    const auto answers = AskPython("t = x.decode().strip()\n"
                                   "t = t if '://' in t else 'http://' + t\n"
                                   "s = urlsplit(t)\n"
                                   "try: port = s.port\n"
                                   "except ValueError: port = -1\n"
                                   "sec = s.scheme.lower() == 'https'\n"
                                   "ok = s.scheme.lower() in ('http', 'https') and bool(s.hostname) and port != -1\n"
                                   "out = [int(ok), int(sec and ok), s.hostname or '', (port or (443 if sec else 80))"
                                   " if ok else 0]",
                                   uris);
    ASSERT_EQ(uris.size(), answers.size());
    for (size_t i = 0; i < uris.size(); ++i)
    {
        SCOPED_TRACE(uris[i]);
        ASSERT_EQ(4u, answers[i].size());
        const SmServerAddress address = ParseServerUri(uris[i]);
        EXPECT_EQ(answers[i][0], address.valid ? "1" : "0");
        // An error text is present exactly when the address is invalid.
        EXPECT_EQ(address.valid, address.error.empty());
        if (!address.valid)
            continue;
        EXPECT_EQ(answers[i][1], address.secure ? "1" : "0");
        EXPECT_EQ(answers[i][2], address.host);
        EXPECT_EQ(answers[i][3], std::to_string(address.port));
    }
}

// A wrong scheme and a missing host have their own texts; a blank inside the host and a port out
// of range share the general one.
TEST(ServerAddress, ErrorsSayWhy)
{
    EXPECT_EQ("Error while parsing server uri: specified scheme was: ftp while it should be http or https.",
              ParseServerUri("ftp://cam.example").error);
    EXPECT_EQ("Error while parsing server uri: Lack of host name.", ParseServerUri("http://:80/").error);
    EXPECT_EQ("Error while parsing server uri.", ParseServerUri("http://cam example/").error);
    // The port written is the one the client would have to use: it is not replaced by 80.
    EXPECT_EQ("Error while parsing server uri.", ParseServerUri("cam.example:99999").error);
    // This port exceeds even 64 bits, so it must be refused while the digits are read and not wrap
    // round to a small number.
    EXPECT_EQ("Error while parsing server uri.", ParseServerUri("https://cam.example:123456789012345678901").error);
}
