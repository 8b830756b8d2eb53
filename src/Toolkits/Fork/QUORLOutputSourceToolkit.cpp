/*
 * Gives one branch its own view of a fork input that other branches share. The constructor reads
 * the configuration, has the factory build the nested composite toolkit and finds the input inside
 * it; later calls go to that input with this branch's cycle, positions and break flag. A branch
 * connects, starts the live stream and then reads, and disconnecting undoes this in reverse. Since
 * a break on the input can reach several branches, Connect and GetLiveData check their own flag
 * before passing one on.
 */
#include "Toolkits/Fork/QUORLOutputSourceToolkit.h"

#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
CmQUORLOutputSourceToolkit::SmConfiguration CmQUORLOutputSourceToolkit::ReadConfiguration(
    const std::string& configuration)
{
    const auto document = NmXerces::CmXmlWrapper().LoadXml(configuration);
    if (!document || !document->GetRootNode())
        throw CmConfigurationError<0>("Missing or malformed XML!");
    const auto toolkits = document->SelectNodes("/toolkit/config/get_branch/toolkit");
    // Exactly one nested toolkit is accepted; none and several fail alike.
    if (toolkits.size() != 1)
        throw CmConfigurationError<0>("Did not find /toolkit/config/get_branch/toolkit node in xml.");
    SmConfiguration result;
    // The node is turned back into text because the factory takes its configuration as a string.
    result.innerToolkitConfiguration = toolkits.front()->ToString("UTF-8");
    // The element's presence alone turns the option on; its content is not read. The overflow
    // option below works the same way.
    result.includeBufferedGop =
        document->SelectSingleNode("/toolkit/config/get_branch/include_buffered_gop") != nullptr;
    result.onOverflowSkipToMostRecentGop =
        document->SelectSingleNode("/toolkit/config/get_branch/on_overflow_skip_to_most_recent_gop") != nullptr;
    for (const auto& forward : document->SelectNodes("/toolkit/config/get_branch/forward_configuration_update"))
    {
        std::string key;
        if (!forward->GetAttributeValue("key", key))
            continue;
        // Each key is entered here before its urgency is looked at, so the urgent keys are always
        // a subset of the forward keys.
        result.forwardKeys.insert(key);
        bool urgent = false;
        if (forward->GetAttributeValue("urgent", urgent) && urgent)
            result.urgentKeys.insert(key);
    }
    return result;
}

CmQUORLOutputSourceToolkit::CmQUORLOutputSourceToolkit(const std::string& configuration,
                                                       std::unique_ptr<ImToolkitFactory> factory)
    : m_configuration(ReadConfiguration(configuration))
    , m_factory(factory ? std::move(factory) : std::make_unique<CmToolkitFactory>())
{
    // The destructor does not run when a constructor throws, so each failure below must hand the
    // nested toolkit back to the factory itself.
    ImToolkit* nested = m_factory->CreateToolkit(m_configuration.innerToolkitConfiguration);
    auto* composite = dynamic_cast<ImCompositeToolkit*>(nested);
    if (composite == nullptr)
    {
        if (nested != nullptr)
            m_factory->DeleteToolkit(nested);
        throw CmConfigurationError<0>("Did not find configuration for composite toolkit.");
    }
    auto* input = dynamic_cast<ImQUORLOutputSource*>(composite->GetToolkit());
    if (input == nullptr)
    {
        m_factory->DeleteToolkit(nested);
        throw CmConfigurationError<0>("Composite toolkit does not contain an input source toolkit.");
    }
    // Set only once both casts succeeded. The input was obtained from the composite, and only the
    // composite is handed back to the factory on destruction.
    m_nested = composite;
    m_input = input;
}

CmQUORLOutputSourceToolkit::~CmQUORLOutputSourceToolkit()
{
    // Leaving the input comes before the deletion, since Disconnect still calls into it. Toolkit
    // errors are swallowed because an exception that escapes a destructor ends the program.
    try
    {
        Disconnect();
    }
    catch (const ImToolkitError&)
    {
    }
    m_factory->DeleteToolkit(m_nested);
}

void CmQUORLOutputSourceToolkit::Break()
{
    // The flag is set before the input is told, so a wait that ends because of this call already
    // finds it set.
    m_break = true;
    if (m_input != nullptr)
        m_input->Break();
}

void CmQUORLOutputSourceToolkit::Connect(const property_names_t& requested, property_names_t& supported,
                                         int64_t timeout)
{
    // Discards a break left over from before this call.
    m_break = false;
    // A successful pass does not return by itself: it goes round once more and leaves through the
    // m_connected test.
    for (;;)
    {
        try
        {
            if (m_break)
                throw CmBreakError<0>();
            if (m_connected)
                return;
            // A proper input is a pipe without inner toolkit or has one.
            if (m_input == nullptr || m_input->IsPipe() == m_input->HasInputToolkit())
                throw CmConfigurationError<0>();
            // The preamble property is not asked of the input. It is answered below from this
            // branch's configuration, and only if the caller requested it.
            property_names_t asked = requested;
            asked.erase(NmPropertyName::LivePreamble);
            if (m_break)
                throw CmBreakError<0>();
            // The returned cycle is kept for StartLiveStream and GetLiveData. If the call throws,
            // the branch stays unconnected.
            m_connectionCycle = m_input->Connect(asked, supported, timeout, &m_break);
            m_connected = true;
            if (m_configuration.includeBufferedGop && requested.count(NmPropertyName::LivePreamble) != 0)
                supported.insert(NmPropertyName::LivePreamble);
            m_live = false;
        }
        catch (const ImBreakError&)
        {
            // A break meant for another branch of the input: ask again.
            if (!m_break)
                continue;
            // Uses up the break, so that a following GetLiveData does not report it again.
            m_break = false;
            throw;
        }
    }
}

void CmQUORLOutputSourceToolkit::Connect(int64_t timeout)
{
    property_names_t supported;
    Connect({}, supported, timeout);
}

void CmQUORLOutputSourceToolkit::Disconnect()
{
    if (!m_connected)
        return;
    StopLiveStream();
    // Cleared before the input is called, so a repeated call does not leave the input twice, even
    // if this one throws.
    m_connected = false;
    m_input->Disconnect();
}

void CmQUORLOutputSourceToolkit::UpdateConfiguration(const configuration_list_t& settings)
{
    m_input->UpdateConfiguration(settings, m_configuration.forwardKeys, m_configuration.urgentKeys);
}

void CmQUORLOutputSourceToolkit::UpdateConfiguration(const std::string& name, const std::string& value)
{
    UpdateConfiguration(configuration_list_t{{name, value}});
}

void CmQUORLOutputSourceToolkit::StartLiveStream(stream_selection_t selection)
{
    if (!m_connected)
        throw CmNotConnectedError<1>();
    if (m_live)
        return;
    // The input fills in the read position and the preamble end. The branch counts as live only
    // after this returns, so a failed start can be tried again.
    m_input->StartLiveStream(m_connectionCycle, m_configuration.includeBufferedGop, m_readPosition, m_preambleEnd,
                             selection);
    m_live = true;
}

void CmQUORLOutputSourceToolkit::UpdateLiveStreamSelection(stream_selection_t selection)
{
    // A selection that arrives while the branch is not live is dropped, not kept for the next
    // start.
    if (m_live)
        m_input->UpdateLiveStreamSelection(selection);
}

void CmQUORLOutputSourceToolkit::StopLiveStream()
{
    if (!m_live)
        return;
    m_live = false;
    m_input->StopLiveStream();
}

// Returns true with an item, and false when the input reports that none came in time. The read
// position is passed by reference, so the next call goes on after the item just delivered.
bool CmQUORLOutputSourceToolkit::GetLiveData(ImData*& data, int64_t timeout)
{
    for (;;)
    {
        // The exchange tests and clears in one step, so a Break from another thread is neither
        // lost between the two nor reported twice.
        if (m_break.exchange(false))
            throw CmBreakError<0>();
        try
        {
            if (!m_connected)
                throw CmNotConnectedError<1>();
            if (!m_live)
                throw CmInvalidOperationError<2>("GetLiveData");
            return m_input->GetLiveData(data, timeout, m_readPosition, m_preambleEnd,
                                        m_configuration.onOverflowSkipToMostRecentGop, m_connectionCycle,
                                        &m_break) == 0;
        }
        catch (const ImBreakError&)
        {
            // A break meant for another branch of the input: read on.
            if (!m_break.exchange(false))
                continue;
            throw;
        }
    }
}
} // namespace NmToolkit
