// The toolkit as a caller gets it from the built library (CreateInstance, DeleteInstance),
// against the simulated image server.
#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include "TestSupport/BackgroundCall.h"
#include "TestSupport/Command.h"
#include "TestSupport/ImageServerPeer/SimulatedImageServer.h"
#include "TestSupport/ScopedLibrary.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestServerIdentity.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>

#include <atomic>
#include <functional>

namespace
{
using NmTestSupport::CmSimulatedImageServer;
using NmToolkit::ImSourceToolkit;

// Python's print ends its output with a line end, which would spoil comparisons: "abc\r\n" becomes
// "abc". Line ends inside the text and other trailing blanks stay. Emptiness is tested first
// because back() on an empty string is undefined.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Lets the tests take expected values from Python's own libraries instead of from the code under
// test. A failing command is recorded as a test failure, but the function still returns what was
// printed, so the caller goes on.
std::string Python(const std::string& code)
{
    int status = -1;
    std::string output = NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() + " -c " + NmTestSupport::ShellQuoted(code), &status);
    EXPECT_EQ(0, status) << code;
    return Trimmed(output);
}

// The server_uri tag is left open on purpose: uri must begin with either ">" or attributes
// followed by ">". An empty device leaves the device node out altogether.
std::string Configuration(const std::string& uri, const std::string& device, const std::string& authorization)
{
    return "<toolkit type=\"source\"><provider>is</provider><config><server_uri" + uri + "</server_uri>" + device +
           authorization + "</config></toolkit>";
}

std::string Uri(const std::string& scheme, uint16_t port, const std::string& host = "127.0.0.1")
{
    return ">" + scheme + "://" + host + ":" + std::to_string(port);
}

// The protocol element matters: the same method without it is refused at connect, as
// AuthorizationsThatCannotConnectFailBeforeAnyConnection shows.
const char g_basicHttp[] = "<authorization method=\"basic\"><user_name>viewer</user_name><password>secret</password>"
                           "<protocol>HTTP</protocol></authorization>";
// Holds the token "t0k&n" in its XML form.
const char g_token[] = "<authorization method=\"token\"><token update_key=\"k\">t0k&amp;n</token></authorization>";

// The simulated server starts the XML parser of this program once; it is given back after the
// last test, so the leak check sees the parser's memory released.
class CmParserStop : public testing::Environment
{
public:
    void TearDown() override { xercesc::XMLPlatformUtils::Terminate(); }
};
// Registered while globals are initialised, so before the tests run. GoogleTest owns the
// environment and deletes it; this pointer must not be deleted.
const testing::Environment* const g_parserStop = testing::AddGlobalTestEnvironment(new CmParserStop);

// Each test loads the library, asks it for a toolkit made from XML text, and watches what a
// simulated server on this machine receives. Create hands out a plain pointer while m_toolkits
// keeps the ownership, so the library's own delete function frees the toolkit, at the end of the
// test or earlier through Delete. A server is a local of its test and so is gone before the
// toolkits that the fixture still holds; a test that wants to see a toolkit's destruction close
// the connection must call Delete itself.
class SourceToolkitConnect : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so create and destroy are not
        // used when loading failed.
        ASSERT_TRUE(m_library.IsLoaded()) << m_library.GetError();
        // The library stays mapped until the program ends: caches it builds on first use (the
        // ICU objects of the case-insensitive comparison among them) are never given back on
        // unload, and the leak check would report them once the library is gone.
        ASSERT_NE(nullptr, dlopen(QM_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE));
    }

    // The toolkit of a configuration, deleted through the library at the end of the test.
    ImSourceToolkit* Create(const std::string& configuration)
    {
        NmToolkit::ImToolkit* toolkit = m_library.create(configuration.c_str());
        // An ASSERT cannot be used in a function that returns a value, hence the check and the
        // separate return.
        EXPECT_NE(nullptr, toolkit) << configuration;
        if (toolkit == nullptr)
            return nullptr;
        // Owned before the cast below, so the toolkit is freed even if it turns out not to be a
        // source toolkit.
        m_toolkits.emplace_back(toolkit, m_library.destroy);
        return dynamic_cast<ImSourceToolkit*>(toolkit);
    }
    // The entry stays in the list, empty, so the loop is not disturbed by a removal. The caller's
    // pointer dangles afterwards.
    void Delete(ImSourceToolkit* toolkit)
    {
        for (auto& owned : m_toolkits)
            if (owned.get() == toolkit)
                owned.reset();
    }

    // The error type has to be named at the call, since it cannot be deduced. Classes derived from
    // it match too; any other exception passes through and fails the test.
    template <class Error>
    static void ExpectError(const std::function<void()>& call, const std::string& message, const std::string& detail)
    {
        try
        {
            call();
            ADD_FAILURE() << "no error; expected " << message;
        }
        catch (const Error& error)
        {
            EXPECT_EQ(message, error.GetMessage());
            EXPECT_EQ(detail, error.GetDetail());
        }
    }

    // Declared before m_toolkits, so it is destroyed after it: the deleters there are functions of
    // this library and need it loaded.
    CmScopedLibrary m_library{QM_LIBRARY_PATH};
    std::vector<std::unique_ptr<NmToolkit::ImToolkit, NmToolkit::delete_instance_t>> m_toolkits;
};

TEST_F(SourceToolkitConnect, TokenAuthorizationSendsTheDeviceAndTokenOnlyInTheConnectParameters)
{
    CmSimulatedImageServer server;
    const std::string guid = Python("import uuid; print(str(uuid.uuid4()).upper())");
    const std::string device = "<device_id stream_id=\"2\" track_id=\"audio 1\">" + guid + "</device_id>";
    ImSourceToolkit* toolkit = Create(Configuration(Uri("http", server.GetPort()), device, g_token));
    ASSERT_NE(nullptr, toolkit);
    toolkit->Connect(10'000);
    ASSERT_TRUE(server.WaitForRequests(1));
    const auto request = server.GetRequests().front();
    EXPECT_EQ("connect", request.method);
    // Presence is checked apart from the content: with a token the two elements are sent, but
    // empty.
    EXPECT_TRUE(request.Has("username") && request.Has("password"));
    EXPECT_EQ("", request.Element("username"));
    EXPECT_EQ("", request.Element("password"));
    EXPECT_EQ(guid, request.Element("cameraid"));
    // The parameters are expected form-encoded and in this order, so the track "audio 1" becomes
    // trackid=audio+1 and the token becomes connectiontoken=t0k%26n. Unencoded, the "&" would
    // split the token in two.
    EXPECT_EQ(Python("import urllib.parse as u; print(u.urlencode([('id', '" + guid +
                     "'), ('streamid', '2'), ('trackid', 'audio 1'), ('connectiontoken', 't0k&n')]))"),
              request.Element("connectparam"));

    // Connected: a second connect sends nothing; Disconnect closes the connection.
    toolkit->Connect(0);
    // The repeated connect had a timeout of 0 and still did not throw, whereas a first connect
    // with 0 to a silent server does, as RefusalAndSilenceFailTheConnect shows.
    EXPECT_EQ(1u, server.GetRequests().size());
    // Called again below, when nothing is connected any more; that must return without an error.
    toolkit->Disconnect();
    EXPECT_TRUE(server.WaitForClientClose());
    toolkit->Disconnect();
}

// These configurations are well formed, so Create succeeds; it is Connect that rejects the
// combination of authorization method and device id, each with its own error type.
TEST_F(SourceToolkitConnect, AuthorizationsThatCannotConnectFailBeforeAnyConnection)
{
    CmSimulatedImageServer server;
    const std::string guid = "<device_id>6F9619FF-8B86-D011-B42D-00C04FC964FF</device_id>";
    const std::string plain = "<device_id>cam 1</device_id>";
    const std::string uri = Uri("http", server.GetPort());
    // Basic authorization without a protocol element. It is treated like "windows" in the loop
    // below.
    const std::string soap = "<authorization method=\"basic\"><user_name>u</user_name><password>p</password>"
                             "</authorization>";
    const std::string windows = "<authorization method=\"windows\"><user_name>u</user_name><password>p</password>"
                                "</authorization>";

    ImSourceToolkit* anonymous = Create(Configuration(uri, guid, "<authorization method=\"anonymous\"/>"));
    ExpectError<NmToolkit::ImAuthorizationError>([&] { anonymous->Connect(1000); },
                                                 "Authorization method 'ANONYMOUS' is not supported!", "");
    ImSourceToolkit* token = Create(Configuration(uri, plain, g_token));
    ExpectError<NmToolkit::ImInvalidArgumentError>(
        [&] { token->Connect(1000); }, "Argument '/toolkit/config/device_id' has invalid value 'cam 1' specified!",
        "Device id must be a valid GUID!");
    // Two methods times two device ids. A GUID gets as far as "not supported", while a plain name
    // already fails as an invalid argument, reported under the path '/'.
    for (const std::string& authorization : {soap, windows})
    {
        ImSourceToolkit* withGuid = Create(Configuration(uri, guid, authorization));
        ExpectError<NmToolkit::ImNotSupportedError>([&] { withGuid->Connect(1000); },
                                                    "Setting 'Auto token authorization' is not supported!", "");
        ImSourceToolkit* withName = Create(Configuration(uri, plain, authorization));
        ExpectError<NmToolkit::ImInvalidArgumentError>([&] { withName->Connect(1000); },
                                                       "Argument '/' has invalid value 'cam 1' specified!", "");
    }
    // Deleted before the count is read, so a connection opened while a toolkit is torn down would
    // be counted as well.
    for (auto& owned : m_toolkits)
        owned.reset();
    EXPECT_EQ(0u, server.GetConnectionCount());
    // A configuration error gives no toolkit.
    EXPECT_EQ(nullptr, m_library.create(Configuration(uri, "", g_token).c_str()));
}

TEST_F(SourceToolkitConnect, BasicOverHttpSendsNoCredentials)
{
    CmSimulatedImageServer server;
    ImSourceToolkit* toolkit =
        Create(Configuration(Uri("http", server.GetPort()), "<device_id>cam</device_id>", g_basicHttp));
    // A timeout of -1 waits without limit, so this relies on the server answering.
    toolkit->Connect(-1);
    ASSERT_TRUE(server.WaitForRequests(1));
    const auto request = server.GetRequests().front();
    EXPECT_EQ("", request.Element("username"));
    EXPECT_EQ("", request.Element("password"));
    EXPECT_EQ("cam", request.Element("cameraid"));
    // The raw bytes are searched too, so credentials that slipped into some other element or a
    // header would be found.
    EXPECT_EQ(std::string::npos, request.bytes.find("secret"));
    EXPECT_EQ(std::string::npos, request.bytes.find("viewer"));
}

TEST_F(SourceToolkitConnect, HttpsConnectsToAServerTheTestAuthoritySigned)
{
    // Declared first so that the certificate files outlive the identity and the server that use
    // them.
    NmTestSupport::CmTempDirectory directory;
    NmTestSupport::CmTestServerIdentity identity(directory.Path());
    CmSimulatedImageServer::SmOptions options;
    options.tls = true;
    options.certificateFile = identity.Certificates().PemPath("server");
    options.keyFile = identity.Certificates().KeyPath("server");
    CmSimulatedImageServer server(options);
    ImSourceToolkit* toolkit =
        Create(Configuration(Uri("https", server.GetPort(), "localhost"), "<device_id>cam</device_id>", g_basicHttp));
    toolkit->Connect(10'000);
    ASSERT_TRUE(server.WaitForRequests(1));
    EXPECT_EQ("connect", server.GetRequests().front().method);
    // There is no Disconnect before this: deleting a connected toolkit has to close the connection
    // by itself.
    Delete(toolkit);
    EXPECT_TRUE(server.WaitForClientClose());
}

TEST_F(SourceToolkitConnect, RefusalAndSilenceFailTheConnect)
{
    CmSimulatedImageServer server;
    // The server does answer here, but says no. The caller then sees the same error as for an
    // unreachable server, further down.
    NmTestSupport::SmConnectAnswer refused;
    refused.connected = false;
    server.SetConnectAnswer(refused);
    ImSourceToolkit* toolkit =
        Create(Configuration(Uri("http", server.GetPort()), "<device_id>cam</device_id>", g_basicHttp));
    ExpectError<NmToolkit::ImNotConnectedError>(
        [&] { toolkit->Connect(10'000); }, "Unable to connect to toolkit!",
        "Connection to image server could not be established. Check whether the correct credentials where supplied!");

    // With a null answer the request arrives but gets no reply, so the connect ends by its
    // timeout, with a detail of its own.
    server.SetAnswer("connect", nullptr);
    ExpectError<NmToolkit::ImNotConnectedError>([&] { toolkit->Connect(0); }, "Unable to connect to toolkit!",
                                                "Connect timeout before a response was received from image server!");
    // Disconnect after a failed connect is allowed and must not throw.
    toolkit->Disconnect();

    CmSimulatedImageServer::SmOptions closed;
    closed.refuse = true;
    CmSimulatedImageServer nobody(closed);
    ImSourceToolkit* unreachable =
        Create(Configuration(Uri("http", nobody.GetPort()), "<device_id>cam</device_id>", g_basicHttp));
    // Even the unlimited wait returns, because the failed connection ends it.
    ExpectError<NmToolkit::ImNotConnectedError>(
        [&] { unreachable->Connect(-1); }, "Unable to connect to toolkit!",
        "Connection to image server could not be established. Check whether the correct credentials where supplied!");
}

TEST_F(SourceToolkitConnect, BreakFromAnotherThreadEndsAnUnlimitedWaitAndTheNextConnectWorks)
{
    CmSimulatedImageServer server;
    // Written by the test's thread and read in the server's handler, hence atomic.
    std::atomic<bool> answer{false};
    server.SetAnswer("connect",
                     [&](CmSimulatedImageServer& s, const NmTestSupport::SmImageServerRequest& request)
                     {
                         // While answer is false the request is received and left unanswered,
                         // which keeps the first connect waiting.
                         if (answer)
                             s.Send(NmTestSupport::ConnectResponseText(std::to_string(request.id), {}));
                     });
    ImSourceToolkit* toolkit =
        Create(Configuration(Uri("http", server.GetPort()), "<device_id>cam</device_id>", g_basicHttp));
    // Written on the background thread and read after WaitForEnd has returned. It stays empty if
    // no break error came, and the comparison then fails.
    std::string detail;
    NmTestSupport::CmBackgroundCall connect(
        [&]
        {
            try
            {
                toolkit->Connect(-1);
            }
            catch (const NmToolkit::ImBreakError& error)
            {
                detail = error.GetDetail();
            }
        });
    // Break is held back until the request has reached the server, so it meets a connect that is
    // under way.
    ASSERT_TRUE(server.WaitForRequests(1));
    toolkit->Break();
    ASSERT_TRUE(connect.WaitForEnd());
    EXPECT_EQ("Break was requesting while waiting for connect response from image server!", detail);

    // Has to be set before the next connect, which again waits without limit and would never
    // return from an unanswered request.
    answer = true;
    toolkit->Connect(-1);
    ASSERT_TRUE(server.WaitForRequests(2));
    // The second connect opens a new connection and does not reuse the one that was broken off.
    EXPECT_EQ(2u, server.GetConnectionCount());
    // Destroyed while connected: the connection is torn down first.
    Delete(toolkit);
    EXPECT_TRUE(server.WaitForClientClose());
}

TEST_F(SourceToolkitConnect, MulticastConnectsWithoutARequest)
{
    CmSimulatedImageServer server;
    // The address carries an attribute, so it is written out here with its own ">" instead of
    // coming from Uri.
    ImSourceToolkit* toolkit =
        Create(Configuration(" multicast=\"true\">http://239.1.2.3:" + std::to_string(server.GetPort()),
                             "<device_id>cam</device_id>", g_basicHttp));
    ASSERT_NE(nullptr, toolkit);
    // With multicast a timeout of 0 is enough, since there is no answer to wait for, and a
    // repeated connect is accepted too.
    toolkit->Connect(0);
    toolkit->Connect(0);
    toolkit->Disconnect();
    EXPECT_EQ(0u, server.GetConnectionCount());
}
} // namespace
