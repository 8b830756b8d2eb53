#include "Primitives/HTTP/URL.h"

#include "Primitives/HTTP/HTTPTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

using namespace NmHTTP;
using namespace NmHTTPTest;

namespace
{
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes)
    {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string Unhex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Runs a Python snippet once per line of hex-encoded input and returns its answer lines, each a
// list of fields, sent as ":" and their hex digits ("-" for none).
std::vector<std::vector<std::string>> AskPython(const std::string& body, const std::vector<std::string>& inputs)
{
    NmTestSupport::CmTempDirectory dir;
    {
        std::ofstream script(dir / "ask.py");
        script
            << "import sys, ipaddress\n"
               "from urllib.parse import *\n"
               "def h(v): return '-' if v is None else ':' + (v if isinstance(v, bytes) else str(v).encode()).hex()\n"
               "for line in open(sys.argv[1]):\n"
               "    x = bytes.fromhex(line.strip()).decode('latin-1')\n"
               "    xb = x.encode('latin-1')\n"
            << body << "    print(' '.join(h(v) for v in out))\n";
        std::ofstream input(dir / "input.txt");
        for (const std::string& text : inputs)
            input << Hex(text) << "\n";
    }
    std::istringstream output(RunTool(NmTestSupport::PythonCommand() + " " +
                                      NmTestSupport::ShellQuoted(dir / "ask.py") + " " +
                                      NmTestSupport::ShellQuoted(dir / "input.txt")));
    std::vector<std::vector<std::string>> answers;
    std::string line;
    while (std::getline(output, line))
    {
        std::vector<std::string> fields;
        std::istringstream words(line);
        std::string word;
        while (words >> word)
            fields.push_back(word == "-" ? word : Unhex(word.substr(1)));
        answers.push_back(fields);
    }
    EXPECT_EQ(inputs.size(), answers.size());
    return answers;
}
} // namespace

// The components agree with Python's urlsplit wherever the two models coincide: Python lower-cases
// the host, reads user information without a colon as a user name, and keeps a relative path
// without the slash that every segment gets here.
TEST(URL, ComponentsAgreeWithPython)
{
    const std::vector<std::string> urls = {
        "http://example.com",
        "http://example.com/",
        "http://example.com:8080/a/b/?q=1&r=%20x#frag",
        "https://user:pa%3Ass@host.example:443/path",
        "http://user@host/",
        "http://admin:@10.0.0.1/",
        "http://[::1]:554/stream",
        "http://[2001:db8::7]/x",
        "http://192.168.0.10:80/cgi?x=1",
        "rtsp://cam.local:70000/",
        "http://host:/p",
        "http://h:0/",
        "http://h:65535/",
        "http://h:99999999999999999999/",
        "http://h//double//slash",
        "http://h/a%2Fb;p?x=%41",
        "http://h?only=query",
        "http://h#only-frag",
        "http://[v7.fe80::1]/",
        "file:///etc/hosts",
        "/a/b?x",
        "a/b",
        "//host/p",
        "?q",
        "",
    };
    const auto answers = AskPython("    s = urlsplit(x)\n"
                                   "    try: port = s.port\n"
                                   "    except ValueError: port = 0\n"
                                   "    packed = None\n"
                                   "    try: packed = ipaddress.ip_address(s.hostname).packed\n"
                                   "    except Exception: pass\n"
                                   "    out = [s.scheme, s.username, s.password, s.hostname or '', port or 0, s.path,"
                                   " s.query, s.fragment, packed]\n",
                                   urls);
    ASSERT_EQ(urls.size(), answers.size());
    for (size_t i = 0; i < urls.size(); ++i)
    {
        SCOPED_TRACE(urls[i]);
        SmURL url;
        ASSERT_TRUE(ParseURL(urls[i], url));
        const auto& py = answers[i];
        ASSERT_EQ(9u, py.size());
        EXPECT_EQ(py[0], url.scheme);
        if (py[2] != "-")
        {
            EXPECT_EQ(py[1], url.user);
            EXPECT_EQ(py[2], url.password);
        }
        else
        {
            EXPECT_EQ("", url.user);
            EXPECT_EQ("", url.password);
        }
        EXPECT_EQ(py[3], url.host);
        EXPECT_EQ(py[4], std::to_string(url.port));
        const bool relativePath = url.host.empty() && !url.absolutePath && !url.path.empty() && url.scheme.empty();
        EXPECT_EQ(relativePath ? "/" + py[5] : py[5], url.path);
        EXPECT_EQ(py[6], url.query);
        EXPECT_EQ(py[7], url.fragment);
        if (py[8] != "-")
        {
            EXPECT_EQ(py[8], url.hostData);
            EXPECT_EQ(py[8].size() == 4 ? SmURL::HostIPv4 : SmURL::HostIPv6, url.hostType);
        }
        else if (url.hostType != SmURL::HostIPvFuture)
        {
            EXPECT_EQ(SmURL::HostName, url.hostType);
            EXPECT_EQ("", url.hostData);
        }
    }
}

TEST(URL, HostKindsAndPathFlags)
{
    SmURL url;
    ASSERT_TRUE(ParseURL("http://[v7.fe80::1]/", url));
    EXPECT_EQ(SmURL::HostIPvFuture, url.hostType);
    EXPECT_EQ("v7.fe80::1", url.hostData);
    EXPECT_EQ("/", url.path);

    ASSERT_TRUE(ParseURL("/a/b/", url));
    EXPECT_TRUE(url.absolutePath);
    EXPECT_EQ("/a/b/", url.path);
    EXPECT_EQ(SmURL::HostName, url.hostType);
}

// A refused text leaves the record as it was.
TEST(URL, RefusedTextsLeaveTheRecord)
{
    SmURL url;
    ASSERT_TRUE(ParseURL("http://kept/", url));
    for (const std::string& bad :
         std::vector<std::string>{"http://a b/", "http://[::1/", "http://h/\xC3\xA9", std::string("http://h\0x/", 11),
                                  "ht tp://h/", "http://h:80a/", "%zz"})
    {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseURL(bad, url));
        EXPECT_EQ("kept", url.host);
    }
}

TEST(URL, EnsureSchemeTrimsAndPrefixes)
{
    struct
    {
        const char* in;
        const char* out;
    } const cases[] = {
        {"camserver:8080", "http://camserver:8080"},
        {"  camserver:8080 \t", "http://camserver:8080"},
        {"https://camserver/", "https://camserver/"},
        {" rtsp://cam ", "rtsp://cam"},
        {"a:/b", "http://a:/b"},
        {"", "http://"},
        {"//h", "http:////h"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, EnsureURLScheme(c.in)) << c.in;
}

// Escaping matches Python's quote_plus with nothing marked safe; unescaping matches unquote_plus
// on bytes, malformed escapes included.
TEST(URL, EscapingAgreesWithPython)
{
    const std::vector<std::string> texts = {
        "",
        "plain",
        "a b+c",
        "user@domain:pass/word?&=#",
        "line\r\nbreak\n",
        "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
        "~-._!*()'",
        std::string("nul\0inside", 10),
        "\x01\x7F\x80\xFF",
    };
    const auto escaped = AskPython("    out = [quote_plus(xb, safe='')]\n", texts);
    ASSERT_EQ(texts.size(), escaped.size());
    for (size_t i = 0; i < texts.size(); ++i)
    {
        EXPECT_EQ(escaped[i].at(0), EscapeURLComponent(texts[i])) << i;
        EXPECT_EQ(texts[i], UnescapeURLComponent(EscapeURLComponent(texts[i]))) << i;
    }

    const std::vector<std::string> encoded = {
        "a+b", "%41%42%43", "%e2%82%ac", "%zz%4", "100%", "%0D%0A+%0a", "%00x", std::string("a\0%41", 5), "+%2B+",
    };
    const auto decoded = AskPython("    out = [unquote_to_bytes(x.replace('+', ' '))]\n", encoded);
    ASSERT_EQ(encoded.size(), decoded.size());
    for (size_t i = 0; i < encoded.size(); ++i)
        EXPECT_EQ(decoded[i].at(0), UnescapeURLComponent(encoded[i])) << i;
}
