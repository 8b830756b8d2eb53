/*
 * Connects to one device of an image server and lets another thread cut the wait short.
 * StartConnect makes a connection and a signalling object and ties them together; the connection
 * reports to the signalling, and Connect waits there with the toolkit lock released. Break takes
 * that lock and stops the signalling, while Disconnect works without the lock. The property flags
 * must be gathered before StartConnect runs, because it sets up the new connection from them.
 */
#include "Toolkits/ImageServer/SourceToolkit/ImageServerSourceToolkit.h"

#include "Primitives/Common/Error.h"
#include "Primitives/GUID/GUID.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerDatabaseConnectionFactory.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerPropertyNames.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerStateSignalling.h"

namespace NmToolkit
{
namespace
{
using NmImageServer::SmAuthorizationSettings;
using NmThread::CmCriticalSectionScope;

// The parser's own verdict is the test; the parsed GUID is dropped.
bool IsGuid(const std::string& text)
{
    NmGUID::CmGUID guid;
    return guid.SetFromString(text);
}

// The text as the value of an attribute in double quotation marks.
std::string AttributeText(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    // Each input character is looked at once, so the ampersands written here are not escaped a
    // second time, as they would be by one replacement pass after another.
    for (const char c : text)
    {
        switch (c)
        {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}
} // namespace

CmImageServerSourceToolkit::CmImageServerSourceToolkit(const std::string& configuration)
    : CmImageServerSourceToolkit(configuration, CmDefaultConnectionFactory::Instance())
{
}

CmImageServerSourceToolkit::CmImageServerSourceToolkit(const std::string& configuration,
                                                       ImImageServerDatabaseConnectionFactory& factory)
    : m_connectionFactory(&factory)
{
    ReadConfiguration(configuration, m_settings);
}

CmImageServerSourceToolkit::~CmImageServerSourceToolkit()
{
    // Detaching tears the connection down, so its threads have ended before the object they
    // report to goes.
    if (m_connection)
    {
        try
        {
            // An exception that left the destructor would end the program, so an error of the
            // detach stops here.
            m_connection->SetSignalling(nullptr);
        }
        catch (const NmError::CmError&)
        {
            // The connection's own destructor ends its threads below.
        }
    }
    m_signalling.reset();
    m_streamSelection.reset();
    m_currentData.reset();
    m_currentResponse.reset();
    m_connection.reset();
}

void CmImageServerSourceToolkit::Break()
{
    CmCriticalSectionScope scope(m_lock, true);
    try
    {
        // A live stream keeps its connection: only the signalling is stopped. A connect attempt
        // loses its connection as well. In any other state just the mark below is set.
        if (m_live)
        {
            if (m_signalling)
                m_signalling->Stop();
        }
        else if (m_connecting)
        {
            // Abandons the attempt; its teardown reports nothing, so Stop ends the wait.
            if (m_connection)
                m_connection->Disconnect();
            if (m_signalling)
                m_signalling->Stop();
        }
    }
    catch (const NmError::CmError&)
    {
        // Break throws nothing; the mark below still ends the next wait that sees it.
    }
    // Set while the lock is still held. A Connect woken by Stop needs the lock back before it
    // looks at the mark, so it finds the mark set and reports a break instead of a failed
    // connection.
    m_breakRequested = true;
}

void CmImageServerSourceToolkit::Connect(const property_names_t& requested, property_names_t& supported,
                                         int64_t timeout)
{
    m_deliveredPropertyFlags = 0;
    for (const std::string& name : requested)
    {
        const uint32_t flag = GetPropertyFlag(name);
        // Unknown names are skipped without an error; the caller sees them missing from
        // `supported`.
        if (flag == 0)
            continue;
        supported.insert(name);
        m_deliveredPropertyFlags |= flag;
        // The delivered flags start afresh with each call, but these only grow here. Asking for
        // the sequence number (4) and later for motion (16) leaves 16 delivered and 20 for the
        // connection.
        m_connectionPropertyFlags |= flag;
    }
    Connect(timeout);
}

void CmImageServerSourceToolkit::Connect(int64_t timeout)
{
    CmCriticalSectionScope scope(m_lock, true);
    // A break requested before this call is dropped, so it cannot end the new attempt.
    m_breakRequested = false;
    if (m_connected)
        return;
    // Break looks at this mark to know that there is an attempt to abandon, so it must be set
    // before the lock is released for the wait.
    m_connecting = true;
    if (StartConnect())
        return;

    // The pointer is fetched while the lock is held, because the wait below runs without it.
    CmImageServerStateSignalling* signalling = m_signalling.get();
    CmImageServerStateSignalling::wait_t result = CmImageServerStateSignalling::WaitEnded;
    bool failed = false;
    {
        // Gives the lock up for the wait; otherwise Break would block until the wait had ended by
        // itself. The lock is back at the closing brace, before any member is touched.
        CmCriticalSectionScope released(m_lock, false);
        try
        {
            result = signalling->WaitForConnect(timeout);
        }
        catch (const NmError::CmError&)
        {
            // Only noted here, so that m_connecting is cleared under the lock before the error
            // goes to the caller.
            failed = true;
        }
    }
    m_connecting = false;
    if (failed)
        throw CmNotConnectedError<0>("Unexpected internal error was thrown while waiting to connected response!");
    switch (result)
    {
    case CmImageServerStateSignalling::WaitDone: m_connected = true; return;
    case CmImageServerStateSignalling::WaitTimedOut:
        throw CmNotConnectedError<0>("Connect timeout before a response was received from image server!");
    default:
        // A wait that ended early may come from Break or from a refused connection, and the mark
        // tells them apart. It is cleared so that one break is reported once.
        if (m_breakRequested)
        {
            m_breakRequested = false;
            throw CmBreakError<0>("Break was requesting while waiting for connect response from image server!");
        }
        throw CmNotConnectedError<0>("Connection to image server could not be established. Check whether the correct "
                                     "credentials where supplied!");
    }
}

bool CmImageServerSourceToolkit::StartConnect()
{
    // Refused before the old connection is touched.
    if (m_settings.authorization.method == SmAuthorizationSettings::MethodAnonymous)
        throw CmAuthorizationError<0>("ANONYMOUS");

    // The old connection goes before the old signalling object it reports to.
    m_connection.reset();
    m_connection = m_connectionFactory->CreateConnection(m_settings.mediaType,
                                                         (m_connectionPropertyFlags & PropertyPrivacyMask) != 0);
    m_signalling.reset();
    m_signalling = std::make_unique<CmImageServerStateSignalling>(m_settings.maximumQueueSize);
    // Attached before the connect request goes out, so that the answer has somewhere to be
    // reported.
    m_connection->SetSignalling(m_signalling.get());
    m_connection->SetIncludeHasMotionFlags((m_connectionPropertyFlags & PropertyHasMotion) != 0);
    m_connection->SetIncludeSequenceNumber((m_connectionPropertyFlags & PropertySequenceNumber) != 0);
    m_connection->SetIncludeSignatures((m_connectionPropertyFlags & PropertyRecordedSignatures) != 0);
    m_mediaDataFactory.SetUnsplitBlockPropertyName("");
    if (m_settings.timeRestrictionPresent)
        m_connection->SetTimeRestriction(m_settings.timeRestriction);

    const NmImageServer::SmConnectParameters parameters = AuthorizedConnectParameters();
    const auto port = static_cast<uint16_t>(m_settings.port);
    const SmMulticastSettings* multicast = m_settings.multicastSettings.get();
    // Multicast waits for no connect answer: the signalling is told at once that it is connected,
    // and true makes Connect skip its wait.
    if (IsMulticast())
    {
        m_connection->PrepareMulticast(m_settings.host, port, multicast->ssrc, MulticastDeviceXml(),
                                       multicast->privacyMask, multicast->privacyMaskVersion);
        m_signalling->OnConnected();
        m_connecting = false;
        m_connected = true;
        return true;
    }
    // Success means only that the request was sent. The server's answer arrives through the
    // signalling, hence the false below, which sends Connect into its wait.
    if (!m_connection->Connect(m_settings.host, port, m_settings.connectParameters.id, parameters, "", false,
                               m_settings.secure))
        throw CmNotConnectedError<0>("Connect request could not be sent!");
    return false;
}

NmImageServer::SmConnectParameters CmImageServerSourceToolkit::AuthorizedConnectParameters() const
{
    NmImageServer::SmConnectParameters parameters;
    const std::string& id = m_settings.connectParameters.id;
    switch (m_settings.authorization.method)
    {
    case SmAuthorizationSettings::MethodBasicSoap:
        // Both branches refuse the connect; the GUID test only chooses the error.
        if (IsGuid(id))
            throw CmNotSupportedError<1>("Auto token authorization");
        throw CmInvalidArgumentError<1>("/", id);
    case SmAuthorizationSettings::MethodToken:
        // With token authorization the id must be a GUID; only then do the configured parameters,
        // the token among them, go to the server.
        if (!IsGuid(id))
            throw CmInvalidArgumentError<1>("/toolkit/config/device_id", id, "Device id must be a valid GUID!");
        parameters = m_settings.connectParameters;
        break;
    // The parameters stay at their defaults; the id still reaches the server as a separate
    // argument of the connection's Connect.
    default:
        // Basic over HTTP: a server may accept a connect by camera id alone.
        break;
    }
    return parameters;
}

std::string CmImageServerSourceToolkit::MulticastDeviceXml() const
{
    // The device id is escaped: a quotation mark or "<" would end the attribute or the text, and
    // the connection would read another camera id back.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><camera cameraid=\"" +
           AttributeText(m_settings.connectParameters.id) + "\"/>";
}

void CmImageServerSourceToolkit::Disconnect()
{
    if (!m_connected)
        return;
    // Cleared before the signalling is stopped, so a thread woken by Stop already finds the
    // toolkit disconnected. A second call returns above.
    m_connected = false;
    try
    {
        m_signalling->Stop();
    }
    catch (const NmError::CmError&)
    {
        // Disconnect throws nothing; the connection is ended below all the same.
    }
    // Both objects are kept after this; the next StartConnect replaces them.
    m_connection->Disconnect();
    ResetPlaybackPosition();
    m_live = false;
}

bool CmImageServerSourceToolkit::IsMulticast() const
{
    // Absent multicast settings count as no multicast.
    return m_settings.multicastSettings && m_settings.multicastSettings->multicast;
}

void CmImageServerSourceToolkit::UpdateConfiguration(const configuration_list_t& settings)
{
    // Applied one by one in list order; if one throws, the earlier ones stay in force and the
    // later ones are not applied.
    for (const auto& [name, value] : settings)
        UpdateConfiguration(name, value);
}

void CmImageServerSourceToolkit::UpdateConfiguration(const std::string& name, const std::string& value)
{
    HandleChangedAttribute(name, value);
}
} // namespace NmToolkit
