/*
 * Drives the guard with a stub inner handler and a stub provider, and checks it through its
 * answers, the identifiers that reached the inner handler, the recorded events and a trace
 * session. The fixture owns the provider, the event queue and the list of seen identifiers, and
 * the handlers built by Make share them. What several handlers do in one test therefore adds up in
 * the same lists, and some checks pick events by their position. Passes and Authenticate turn a
 * refusal into a plain value, so that a test can run accepted and refused requests one after the
 * other.
 */
#include "Database/Server/SecureRequestHandler.h"

#include "Database/Core/DatabaseTracing.h"
#include "Database/Core/EventQueue.h"
#include "Database/Core/EventTestSupport.h"
#include "Database/Core/Logger.h"
#include "Database/Protocol/ClientInfo.h"
#include "Database/Protocol/FixedResponses.h"
#include "Database/Protocol/InfoRequests.h"
#include "Database/Protocol/ListResponses.h"
#include "Database/ClientErrors/RequestError.h"
#include "Database/Server/ServerInterfaces.h"

#include "Platform/Trace/TraceSession.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace NmDatabase;

namespace
{
// Answers every request with success 7 and notes its identifier.
class CmInnerHandler : public ImRequestHandler
{
public:
    // The list is borrowed and must outlive the handler. Clones get the same one, so their
    // requests are noted there too.
    explicit CmInnerHandler(std::vector<uint16_t>& seen)
        : m_seen(&seen)
    {
    }
    std::unique_ptr<CmResponse> HandleRequest(CmRequest& request) override
    {
        m_seen->push_back(request.GetId());
        // 7 differs from the 1 that a successful authentication answers, which shows who produced
        // the response.
        return std::make_unique<CmResponseSuccess>(7);
    }
    std::unique_ptr<ImRequestHandler> Clone() const override { return std::make_unique<CmInnerHandler>(*m_seen); }

private:
    std::vector<uint16_t>* m_seen;
};

// The server's side of authentication: the mask, and a verifier that takes "right" for the
// methods the server judges (1 and 4).
class CmProvider : public ImAuthenticationHelperProvider
{
public:
    virtual ~CmProvider() = default;
    uint16_t GetSupportedAuthenticationMethods() override { return m_mask; }
    bool Authenticate(uint16_t method, const std::string& credential) override
    {
        // Noted before judging, so m_asked also shows a consultation that ended in a refusal.
        m_asked.push_back(method);
        // Method 2 fails here whatever the credential, which lets a case pass the mask and still
        // be refused.
        return m_verifier && (method == 1 || method == 4) && credential == "right";
    }
    uint16_t m_mask = 1;
    bool m_verifier = true;
    std::vector<uint16_t> m_asked;
};

class SecureRequestHandlerTest : public testing::Test
{
protected:
    // The body runs after all members are built, so m_events exists when its address is
    // registered.
    SecureRequestHandlerTest() { m_queue.AddListenerForNewEvents(&m_events, false); }

    std::unique_ptr<CmSecureRequestHandler> Make(bool encrypted = false)
    {
        return std::make_unique<CmSecureRequestHandler>(std::make_unique<CmInnerHandler>(m_seen), m_provider, m_queue,
                                                        encrypted);
    }

    // A null client stands for the loopback peer. A test that wants no client information has to
    // clear it on the finished request.
    std::unique_ptr<CmRequestInfo> Request(uint16_t id, uint64_t value = 0, const std::string& text = "",
                                           const SmClientInfo* client = nullptr)
    {
        auto request = std::make_unique<CmRequestInfo>(id);
        request->SetNet64(CmRequestInfo::Value, value);
        request->SetPart(CmRequestInfo::Text, text);
        request->SetClientInfo(client == nullptr ? &m_loopback : client);
        return request;
    }

    // The answer to an authentication request: the failure's code and description, or "ok".
    std::string Authenticate(ImRequestHandler& handler, uint64_t method, const std::string& credential,
                             const SmClientInfo* client = nullptr)
    {
        // The temporary request lives until the end of this statement, long enough for the handler
        // but not for the checks below.
        const auto response = handler.HandleRequest(*Request(117, method, credential, client));
        if (const auto* failure = dynamic_cast<const CmResponseFailure*>(response.get()))
            return std::to_string(failure->GetCode()) + " " + failure->GetDescription();
        // The cast to a reference throws std::bad_cast for a response of another class, so an
        // unexpected answer fails the test instead of counting as "ok".
        EXPECT_EQ(1u, dynamic_cast<const CmResponseSuccess&>(*response).GetValue());
        return "ok";
    }

    // Whether a table request goes through (true) or is refused, the connection to end.
    bool Passes(ImRequestHandler& handler)
    {
        const auto request = Request(21);
        try
        {
            // Admit comes first, and its exception skips HandleRequest, so a refused request posts
            // one event, not two, and leaves no 21 in m_seen.
            handler.Admit(*request);
            handler.HandleRequest(*request);
            return true;
        }
        catch (const CmRequestError& error)
        {
            EXPECT_STREQ("Request refused, access denied", error.what());
            EXPECT_EQ(CmRequestError::ReceiveKind, error.GetKind());
            return false;
        }
    }

    std::vector<uint16_t> m_seen;
    CmProvider m_provider;
    NmDatabase::VoidLogger m_log;
    // Declared after m_log, whose address it takes, and therefore destroyed before it.
    CmEventQueue m_queue{&m_log, 0};
    NmDatabaseTest::CmRecordingListener m_events;
    // Marked remote although the address is loopback, so plain credentials are accepted because of
    // the address check and not because the connection counts as direct.
    SmClientInfo m_loopback{"localhost", "127.0.0.1", 4000, true};
};
} // namespace

// Version and methods are answered before authentication; anything else is refused at its
// header with event 1010 and never reaches the inner handler.
TEST_F(SecureRequestHandlerTest, OnlyVersionMethodsAndAuthenticationBeforeAuthentication)
{
    auto handler = Make();
    // Set after the handler is built: the guard asks the provider on each request, so the new mask
    // counts at once.
    m_provider.m_mask = 5;
    EXPECT_EQ(7u, dynamic_cast<const CmResponseSuccess&>(*handler->HandleRequest(*Request(0))).GetValue());
    const auto methods = handler->HandleRequest(*Request(103));
    EXPECT_EQ(5u, dynamic_cast<const CmResponseInteger&>(*methods).GetFirst());
    for (const uint16_t id : {uint16_t(0), uint16_t(103), uint16_t(117)})
        EXPECT_NO_THROW(handler->Admit(*Request(id)));
    EXPECT_FALSE(Passes(*handler));
    // 103 is absent because the guard answered it itself, and 21 because it was refused.
    EXPECT_EQ(std::vector<uint16_t>{0}, m_seen);
    EXPECT_EQ((std::vector<std::string>{"Unauthorized access attempt (CLIENT : localhost ; 127.0.0.1:4000)"}),
              m_events.Texts(1010));

    EXPECT_EQ("ok", Authenticate(*handler, 1, "right"));
    EXPECT_TRUE(handler->IsAuthenticated());
    EXPECT_TRUE(Passes(*handler));
    EXPECT_EQ((std::vector<uint16_t>{0, 21}), m_seen);
}

// The column asked tells the two refusals apart: a method outside the mask is turned down without
// the provider being consulted. In the last row 6 AND 2 is 2, so the mask lets it through and the
// stub provider refuses it.
TEST_F(SecureRequestHandlerTest, MethodsAreJudgedByTheMaskThenByTheServer)
{
    const struct
    {
        uint16_t mask;
        uint64_t method;
        bool verifier;
        const char* answer;
        bool asked;
    } cases[] = {
        {1, 1, false, "85 Authentication failed", true},
        {1, 4, false, "85 Unsupported authentication method.", false},
        // 0 AND mask is 0: the mask lets it through, the server refuses it.
        {1, 0, false, "85 Authentication failed", true},
        {5, 4, false, "85 Authentication failed", true},
        {5, 4, true, "ok", true},
        // Only the low 16 bits count.
        {1, 0x10001, true, "ok", true},
        {1, 0x10004, true, "85 Unsupported authentication method.", false},
        {6, 2, true, "85 Authentication failed", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mask) + " " + std::to_string(c.method));
        m_provider.m_mask = c.mask;
        m_provider.m_verifier = c.verifier;
        // The provider is shared by all cases, so a consultation left from the row before would
        // hide a missing one.
        m_provider.m_asked.clear();
        // A new handler for each row starts unauthenticated, so the IsAuthenticated check reflects
        // this row alone.
        auto handler = Make();
        EXPECT_EQ(c.answer, Authenticate(*handler, c.method, "right"));
        EXPECT_EQ(c.asked, !m_provider.m_asked.empty());
        EXPECT_EQ(std::string(c.answer) == "ok", handler->IsAuthenticated());
    }
    // Events pile up over the rows in order: index 0 belongs to the first row and index 1 to the
    // second, the first one refused by the mask.
    EXPECT_EQ(
        "Client authentication failed : Unsupported authentication method : 4 (CLIENT : localhost ; 127.0.0.1:4000)",
        m_events.Texts(1007).at(1));
    EXPECT_EQ("Client authentication failed (request : 117) (CLIENT : localhost ; 127.0.0.1:4000)",
              m_events.Texts(1007).at(0));
}

// Every authentication request starts from not authenticated, and a clone starts there too.
TEST_F(SecureRequestHandlerTest, RefusedReauthenticationLosesTheConnectionsAccess)
{
    auto handler = Make();
    EXPECT_EQ("ok", Authenticate(*handler, 1, "right"));
    // Taken while the original is authenticated; otherwise the check below would not show that the
    // flag stays behind.
    const auto clone = handler->Clone();
    EXPECT_FALSE(clone->IsAuthenticated());
    EXPECT_FALSE(Passes(*clone));
    EXPECT_EQ("85 Authentication failed", Authenticate(*handler, 1, "wrong"));
    // The wrong credential alone took the access away: the same handler had been authenticated
    // just before.
    EXPECT_FALSE(Passes(*handler));
}

// The third refused authentication request ends the connection once it is answered, whatever
// succeeded in between.
TEST_F(SecureRequestHandlerTest, ThirdFailedAuthenticationEndsTheConnection)
{
    auto handler = Make();
    EXPECT_EQ("85 Authentication failed", Authenticate(*handler, 1, "wrong"));
    // The mask is 1, and 1 AND 2 is 0. This refusal counts just like a wrong credential, which
    // brings the total to two.
    EXPECT_EQ("85 Unsupported authentication method.", Authenticate(*handler, 2, "right"));
    EXPECT_EQ("ok", Authenticate(*handler, 1, "right"));
    // Still two: the success neither raised nor reset the count. The next refusal makes it three,
    // the maximum.
    EXPECT_FALSE(handler->EndsConnection());
    EXPECT_EQ("85 Authentication failed", Authenticate(*handler, 1, "wrong"));
    EXPECT_TRUE(handler->EndsConnection());
    EXPECT_FALSE(handler->Clone()->EndsConnection());
}

// Without TLS, a credential from another host has crossed the network in the clear: refused
// unjudged. Loopback peers and direct callers are judged; over TLS every peer is.
TEST_F(SecureRequestHandlerTest, PlainCredentialsAreTakenFromLoopbackPeersOnly)
{
    // The three peers take different ways through the check: far is remote and not loopback, near6
    // is loopback in its IPv6 form, and direct is not remote, so its address is never looked at.
    const SmClientInfo far{"far", "192.0.2.7", 5000, true};
    const SmClientInfo near6{"near", "::1", 5001, true};
    const SmClientInfo direct{"", "", 0, false};
    const struct
    {
        const SmClientInfo* client;
        bool encrypted;
        const char* answer;
    } cases[] = {
        {&far, false, "85 Authentication failed"}, {&far, true, "ok"}, {&near6, false, "ok"}, {&direct, false, "ok"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.client->address + (c.encrypted ? " tls" : " plain"));
        m_provider.m_asked.clear();
        auto handler = Make(c.encrypted);
        // Method and credential are right in every row, so the transport and the peer alone decide
        // the answer.
        EXPECT_EQ(c.answer, Authenticate(*handler, 1, "right", c.client));
        EXPECT_EQ(std::string(c.answer) == "ok", !m_provider.m_asked.empty());
    }
    // Only the first row is refused, so its event is at index 0. The text is the one a wrong
    // credential gets.
    EXPECT_EQ("Client authentication failed (request : 117) (CLIENT : far ; 192.0.2.7:5000)",
              m_events.Texts(1007).at(0));
}

TEST_F(SecureRequestHandlerTest, EventTextsSayWhoAsked)
{
    // Relies on a default-constructed SmClientInfo not being remote.
    SmClientInfo direct;
    EXPECT_EQ(" (No client information available)", DescribeClient(nullptr));
    EXPECT_EQ(" (Direct connection)", DescribeClient(&direct));
    EXPECT_EQ(" (CLIENT : localhost ; 127.0.0.1:4000)", DescribeClient(&m_loopback));
    auto handler = Make();
    auto request = Request(21);
    // Request has put the loopback peer in, since it replaces a null client; it is removed here.
    request->SetClientInfo(nullptr);
    EXPECT_THROW(handler->Admit(*request), CmRequestError);
    EXPECT_EQ((std::vector<std::string>{"Unauthorized access attempt (No client information available)"}),
              m_events.Texts(1010));
    // Calling DescribeClient posts nothing, so the refused Admit accounts for the single event.
    // EventSeverityInfo is recorded as 0.
    ASSERT_EQ(1u, m_events.Events().size());
    EXPECT_EQ(0u, m_events.Events()[0].m_severity);
    EXPECT_THROW(CmSecureRequestHandler(nullptr, m_provider, m_queue, false), NmError::CmIntegrityError);
}

// 111 accepted, 112 refused, 114 outside the mask, with who asked.
TEST_F(SecureRequestHandlerTest, AuthenticationIsTraced)
{
    // Registration encloses the inner block, so the session is destroyed before the provider is
    // unregistered.
    RegisterDatabaseTracing();
    {
        NmPlatform::CmTraceSession session(DatabaseProviderGuid);
        // Level 4 is needed to see the accepted authentication, which is written at level 4; the
        // refusal is written at level 2. The keyword matches the one checked on each event.
        session.Enable(4, 0x10);
        auto handler = Make();
        Authenticate(*handler, 1, "right");
        Authenticate(*handler, 1, "wrong");
        // 8 lies outside the mask of 1, so this takes the unsupported-method path and yields the
        // third event.
        Authenticate(*handler, 8, "right");
        const auto events = session.Events();
        ASSERT_EQ(3u, events.size());
        EXPECT_EQ(111, events[0].descriptor.id);
        EXPECT_EQ(4, events[0].descriptor.level);
        EXPECT_EQ(112, events[1].descriptor.id);
        EXPECT_EQ(2, events[1].descriptor.level);
        EXPECT_EQ(114, events[2].descriptor.id);
        for (const auto& event : events)
        {
            EXPECT_EQ(6, event.descriptor.task);
            EXPECT_EQ(2, event.descriptor.opcode);
            EXPECT_EQ(0x10u, event.descriptor.keyword);
            // Text fields are recorded with their terminating zero, so the expected strings carry
            // one too. Address and host name come last in all three events, hence the indexing
            // from the end.
            EXPECT_EQ(std::string("localhost") + '\0', event.fields.back());
            EXPECT_EQ(std::string("127.0.0.1") + '\0', event.fields[event.fields.size() - 2]);
        }
        ASSERT_EQ(5u, events[0].fields.size());
        ASSERT_EQ(7u, events[2].fields.size());
        uint16_t method = 0;
        // The field holds raw bytes, so the 16-bit method is copied out instead of being read
        // through a cast pointer.
        std::memcpy(&method, events[2].fields[1].data(), sizeof method);
        EXPECT_EQ(8, method);
    }
    UnregisterDatabaseTracing();
}
