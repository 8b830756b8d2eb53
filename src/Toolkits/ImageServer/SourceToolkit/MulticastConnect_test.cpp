/*
 * Tests that a multicast configuration reaches the connection the toolkit creates, and that the
 * default factory accepts types 0 to 2 and refuses 3. The first test passes the toolkit a factory
 * that wraps the default one and remembers what it made, so the connection can be inspected after
 * Connect.
 */
#include "Toolkits/ImageServer/Communication/ImageServerVideoDatabaseConnection.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerDatabaseConnectionFactory.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerSourceToolkit.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// Makes the default connections and keeps the last one for the test to look at.
class CmKeepingFactory : public NmToolkit::ImImageServerDatabaseConnectionFactory
{
public:
    std::unique_ptr<NmImageServer::CmImageServerDatabaseConnection> CreateConnection(uint32_t type,
                                                                                     bool privacyMask) override
    {
        auto connection = NmToolkit::CmDefaultConnectionFactory::Instance().CreateConnection(type, privacyMask);
        // A borrowed pointer, noted before ownership goes to the caller; it is valid only as long
        // as that owner keeps the connection.
        last = connection.get();
        ++made;
        return connection;
    }
    NmImageServer::CmImageServerDatabaseConnection* last = nullptr;
    int made = 0;
};

// The device id is pasted into the XML as it is, so the caller must pass it already escaped.
std::string MulticastConfiguration(const std::string& escapedDeviceId)
{
    return "<toolkit type=\"source\"><provider>is</provider><config>"
           "<server_uri multicast=\"true\" ssrc=\"77\">http://239.1.2.3:5004</server_uri>"
           "<device_id>" +
           escapedDeviceId +
           "</device_id><authorization method=\"basic\"><user_name>u</user_name><password>p</password>"
           "<protocol>HTTP</protocol></authorization></config></toolkit>";
}

TEST(MulticastConnect, TheDeviceDescriptionNamesTheConfiguredDevice)
{
    struct SmCase
    {
        const char* configured; // as written in the configuration
        const char* id;
        const char* description;
    };
    // The second case holds all four characters that need escaping here: the configured text must
    // be unescaped for the camera id and escaped again in the description's attribute.
    const SmCase cases[] = {
        {"cam-1", "cam-1", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><camera cameraid=\"cam-1\"/>"},
        {"a&quot;b&lt;c&amp;d&gt;", "a\"b<c&d>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><camera cameraid=\"a&quot;b&lt;c&amp;d&gt;\"/>"},
    };
    for (const SmCase& c : cases)
    {
        // Declared before the toolkit, so it is destroyed after the toolkit that was given it.
        CmKeepingFactory factory;
        NmToolkit::CmImageServerSourceToolkit toolkit(MulticastConfiguration(c.configured), factory);
        toolkit.Connect(0);
        // Fatal on failure, because the checks below dereference the pointer.
        ASSERT_NE(nullptr, factory.last);
        EXPECT_EQ(c.description, factory.last->GetDeviceXml());
        EXPECT_EQ(c.id, factory.last->GetCameraId());
        EXPECT_EQ("239.1.2.3", factory.last->GetHost());
        EXPECT_EQ(5004, factory.last->GetPort());
        // Nothing runs until live reception starts.
        EXPECT_EQ(NmImageServer::CmImageServerConnection::Disconnected, factory.last->GetState());
        // A second Connect must not ask the factory for another connection, so the count stays at
        // 1.
        toolkit.Connect(0);
        EXPECT_EQ(1, factory.made);
    }
}

TEST(MulticastConnect, TheFactoryMakesOneKindPerMediaType)
{
    auto& factory = NmToolkit::CmDefaultConnectionFactory::Instance();
    // The temporary connection lives until the end of the full expression, so the cast pointer is
    // still valid when compared. For types 1 and 2 only a non-null result is required.
    EXPECT_NE(nullptr, dynamic_cast<NmImageServer::CmImageServerVideoDatabaseConnection*>(
                           factory.CreateConnection(0, true).get()));
    EXPECT_NE(nullptr, factory.CreateConnection(1, false));
    EXPECT_NE(nullptr, factory.CreateConnection(2, false));
    try
    {
        factory.CreateConnection(3, false);
        // Reached only if no exception was thrown; without it, an accepted type 3 would pass
        // unnoticed.
        ADD_FAILURE() << "type 3 was accepted";
    }
    catch (const std::logic_error& error)
    {
        EXPECT_STREQ("Unsupported connection type value", error.what());
    }
}
} // namespace
