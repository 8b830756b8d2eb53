/*
 * Builds the elements named in an XML configuration by recursion and then relays calls to the
 * first input. A failed build is recorded in m_valid, which is checked before m_inputs.front() is
 * used, or implied there by m_connected. Connect has to succeed before moves, GetData or
 * StartLiveStream are accepted, and m_liveMode then decides whether the playback or the live face
 * of the input is read. Both ways of reading meet in GetAndTransformData, and TransformItem
 * settles who owns the item before and after Transform.
 */
#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/OutOfBandData.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <memory>

namespace NmToolkit
{
namespace
{
// The per-item properties an element passes on from its input; Connect keeps the requested
// names among them.
const std::set<std::string>& PassableProperties()
{
    using namespace NmPropertyName;
    static const std::set<std::string> names{
        NextBeginTime,         NextEndTime,        PrevBeginTime,    PrevEndTime,
        PrivacyMask,           SequenceNumber,     HasMotion,        MotionLevel,
        RecordedSignatures,    ExportedSignatures, ExportDisallowed, Transcoded,
        DecoderImplementation, OriginalWidth,      OriginalHeight,   OriginalPixelAspectRatio};
    return names;
}
} // namespace

CmDXRSourceToolkit::CmDXRSourceToolkit(const std::string& configuration)
    : m_topLevel(true)
{
    // The result is dropped on purpose: the call builds the static set during construction, so
    // Connect finds it ready.
    PassableProperties();
    LoadConfiguration(configuration);
}

// Unlike the other two constructors this one catches nothing, so a failure deep in the
// configuration unwinds through the elements around it until a top-level or nested chain turns it
// into m_valid == false.
CmDXRSourceToolkit::CmDXRSourceToolkit(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
{
    PassableProperties();
    m_valid = Initialize(std::move(node));
}

CmDXRSourceToolkit::~CmDXRSourceToolkit()
{
    ReleaseInputs();
}

// The empty tag argument only selects this overload. m_document stays null here, and m_topLevel
// must be set before LoadChain because Initialize branches on it.
CmDXRSourceToolkit::CmDXRSourceToolkit(std::shared_ptr<NmXerces::CmXmlNodeWrapper> toolkit, SmNestedChain)
    : m_topLevel(true)
{
    try
    {
        LoadChain(*toolkit);
    }
    catch (const NmXerces::CmXmlError&)
    {
        m_valid = false;
    }
    catch (const ImToolkitError&)
    {
        m_valid = false;
    }
}

void CmDXRSourceToolkit::LoadConfiguration(const std::string& configuration)
{
    try
    {
        m_document = NmXerces::CmXmlWrapper().LoadXml(configuration);
        // Returning early leaves m_valid at its initial false, the same outcome as a caught error.
        if (!m_document || m_document->GetDocument() == nullptr ||
            m_document->GetDocument()->getDocumentElement() == nullptr)
            return;
        const auto toolkit = m_document->SelectSingleNode("/toolkit");
        if (toolkit)
            LoadChain(*toolkit);
    }
    catch (const NmXerces::CmXmlError&)
    {
        m_valid = false;
    }
    catch (const ImToolkitError&)
    {
        m_valid = false;
    }
}

void CmDXRSourceToolkit::LoadChain(const NmXerces::CmXmlNodeWrapper& toolkit)
{
    const auto config = toolkit.SelectSingleNode("config");
    if (!config)
        return;
    const NmXerces::node_list_t elements = config->GetChildNodes();
    // One outermost element: a second one would never be reached.
    if (elements.size() != 1)
        return;
    m_valid = Initialize(elements.front());
}

// At the top level the node itself becomes the one input; in an element each child becomes an
// input. For a config holding A with child B, the chain creates A from its node, and A's own
// constructor then creates B.
bool CmDXRSourceToolkit::Initialize(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
{
    m_node = std::move(node);
    try
    {
        if (m_topLevel)
            AddInput(CreateElement(m_node));
        else
            for (const auto& child : m_node->GetChildNodes())
                AddInput(CreateElement(child));
    }
    catch (...)
    {
        // An element whose construction fails never runs its destructor: its inputs go here.
        ReleaseInputs();
        throw;
    }
    return !m_inputs.empty();
}

// Takes ownership of the input even when it throws. Index i means the same input in all three
// vectors, so they must grow together.
void CmDXRSourceToolkit::AddInput(ImSourceToolkit* input)
{
    try
    {
        // Both reservations come before the input is stored. With two inputs present, room for
        // three is secured, so the two push_back calls after the try block cannot reallocate and
        // throw, which would leave the vectors with different lengths.
        m_playbackInputs.reserve(m_inputs.size() + 1);
        m_liveInputs.reserve(m_inputs.size() + 1);
        m_inputs.push_back(input);
    }
    catch (...)
    {
        // The input is in no vector yet, so ReleaseInputs would miss it. A false result means the
        // factory did not delete it, and plain delete takes over.
        if (!m_toolkitFactory.DeleteToolkit(input))
            delete input;
        throw;
    }
    m_playbackInputs.push_back(dynamic_cast<ImPlaybackSourceToolkit*>(input));
    m_liveInputs.push_back(dynamic_cast<ImLiveSourceToolkit*>(input));
}

void CmDXRSourceToolkit::ReleaseInputs()
{
    while (!m_inputs.empty())
    {
        ImSourceToolkit* input = m_inputs.back();
        // Removed before deletion, so m_inputs holds no pointer to an input already destroyed.
        m_inputs.pop_back();
        if (!m_toolkitFactory.DeleteToolkit(input))
            delete input;
    }
    m_playbackInputs.clear();
    m_liveInputs.clear();
}

// Null has two meanings: there are no inputs, or the first one does not implement playback. Later
// inputs are not tried in its place.
ImPlaybackSourceToolkit* CmDXRSourceToolkit::FirstPlaybackInput() const
{
    return m_playbackInputs.empty() ? nullptr : m_playbackInputs.front();
}

ImLiveSourceToolkit* CmDXRSourceToolkit::FirstLiveInput() const
{
    return m_liveInputs.empty() ? nullptr : m_liveInputs.front();
}

void CmDXRSourceToolkit::Break()
{
    // Set before forwarding: the input may throw its break error at once in the reading thread,
    // and GetLiveData there would take the error for a foreign one if this mark were still clear.
    m_breakCondition.Set();
    if (m_valid)
        m_inputs.front()->Break();
}

void CmDXRSourceToolkit::Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout)
{
    m_breakCondition.Reset();
    try
    {
        if (!m_valid)
            throw CmConfigurationError<0>();
        // A reconnect puts the input's answer in a throwaway set, so the names negotiated first
        // stay in force and the settings are not read again.
        if (m_connected)
        {
            property_names_t ignored;
            m_inputs.front()->Connect(requested, ignored, timeout);
            return;
        }
        m_negotiatedProperties.clear();
        m_inputs.front()->Connect(requested, m_negotiatedProperties, timeout);
        // An ordinary element replaces its input's answer by the requested names found in
        // PassableProperties. If HasMotion and a name outside that set are requested, only
        // HasMotion remains.
        if (GetElementName() != "toolkit")
        {
            m_negotiatedProperties.clear();
            for (const std::string& name : requested)
                if (PassableProperties().count(name) != 0)
                    m_negotiatedProperties.insert(name);
        }
        supported = m_negotiatedProperties;
        ReadSettings();
        // Set only after ReadSettings has succeeded; if that throws, the next Connect goes through
        // the whole negotiation again.
        m_connected = true;
        m_liveMode = false;
    }
    catch (const ImBreakError&)
    {
        m_breakCondition.Reset();
        throw;
    }
}

void CmDXRSourceToolkit::Connect(int64_t timeout)
{
    property_names_t supported;
    Connect(property_names_t{}, supported, timeout);
}

void CmDXRSourceToolkit::Disconnect()
{
    // The flag is cleared before forwarding, so the element counts as disconnected even if the
    // input throws, and a second call does nothing. The next Connect negotiates anew.
    const bool connected = m_connected;
    m_connected = false;
    if (connected)
        m_inputs.front()->Disconnect();
}

void CmDXRSourceToolkit::UpdateConfiguration(const std::string& name, const std::string& value)
{
    if (m_valid)
        m_inputs.front()->UpdateConfiguration(name, value);
    // Only this element's work is skipped for an unchanged value; the input has already been told.
    // Values are compared as text, so "1" and "1.0" differ.
    const auto stored = m_updateValues.find(name);
    if (stored != m_updateValues.end() && stored->second == value)
        return;
    // Stored before the reread, which has to see the new value, and stored even for a key not in
    // use so that a later read can find it.
    m_updateValues[name] = value;
    if (m_usedUpdateKeys.count(name) != 0)
        ReadSettingsAfterUpdate(name, value);
}

void CmDXRSourceToolkit::UpdateConfiguration(const configuration_list_t& settings)
{
    if (m_valid)
        m_inputs.front()->UpdateConfiguration(settings);
    // All values are stored before one single reread, so ReadSettings sees the complete new set
    // and not a mix of old and new.
    bool reread = false;
    for (const auto& [name, value] : settings)
    {
        const auto stored = m_updateValues.find(name);
        if (stored != m_updateValues.end() && stored->second == value)
            continue;
        m_updateValues[name] = value;
        reread = reread || m_usedUpdateKeys.count(name) != 0;
    }
    if (reread)
        ReadSettingsAfterUpdate("Unknown", "Unknown");
}

void CmDXRSourceToolkit::ReadSettingsAfterUpdate(const std::string& name, const std::string& value)
{
    try
    {
        ReadSettings();
    }
    catch (const NmError::CmError&)
    {
        throw CmInvalidArgumentError<1>(name, value);
    }
}

void CmDXRSourceToolkit::CheckPlayback(const char* operation) const
{
    // The connection is tested first, since m_liveMode can still be true after Disconnect.
    if (!m_connected)
        throw CmNotConnectedError<1>();
    if (m_liveMode)
        throw CmInvalidOperationError<1>(operation);
}

void CmDXRSourceToolkit::UpdatePlaybackStreamSelection(stream_selection_t selection)
{
    // In live mode the selection is dropped silently, where the moves would throw.
    if (!m_liveMode && FirstPlaybackInput() != nullptr)
        FirstPlaybackInput()->UpdatePlaybackStreamSelection(std::move(selection));
}

ImPlaybackSourceToolkit::move_status_t CmDXRSourceToolkit::MoveFirst()
{
    CheckPlayback("MoveFirst");
    // This element keeps no position of its own: here and in the other moves the input's status is
    // returned unchanged.
    return FirstPlaybackInput() != nullptr ? FirstPlaybackInput()->MoveFirst() : move_status_no_data;
}

ImPlaybackSourceToolkit::move_status_t CmDXRSourceToolkit::MoveLast()
{
    CheckPlayback("MoveLast");
    return FirstPlaybackInput() != nullptr ? FirstPlaybackInput()->MoveLast() : move_status_no_data;
}

ImPlaybackSourceToolkit::move_status_t CmDXRSourceToolkit::MoveNext()
{
    CheckPlayback("MoveNext");
    return FirstPlaybackInput() != nullptr ? FirstPlaybackInput()->MoveNext() : move_status_no_data;
}

ImPlaybackSourceToolkit::move_status_t CmDXRSourceToolkit::MovePrevious()
{
    CheckPlayback("MovePrevious");
    return FirstPlaybackInput() != nullptr ? FirstPlaybackInput()->MovePrevious() : move_status_no_data;
}

ImPlaybackSourceToolkit::move_status_t CmDXRSourceToolkit::MoveNextSequence()
{
    CheckPlayback("MoveNextSequence");
    return FirstPlaybackInput() != nullptr ? FirstPlaybackInput()->MoveNextSequence() : move_status_no_data;
}

ImPlaybackSourceToolkit::move_status_t CmDXRSourceToolkit::MovePreviousSequence()
{
    CheckPlayback("MovePreviousSequence");
    return FirstPlaybackInput() != nullptr ? FirstPlaybackInput()->MovePreviousSequence() : move_status_no_data;
}

ImPlaybackSourceToolkit::move_status_t CmDXRSourceToolkit::MoveTo(int64_t time, search_criteria_t criteria)
{
    CheckPlayback("MoveTo");
    return FirstPlaybackInput() != nullptr ? FirstPlaybackInput()->MoveTo(time, criteria) : move_status_no_data;
}

ImPlaybackSourceToolkit::get_data_status_t CmDXRSourceToolkit::GetData(ImData*& data)
{
    CheckPlayback("GetData");
    // The time-out of 0 has no effect, because CheckPlayback has ruled out live mode and the
    // playback branch ignores it.
    return static_cast<get_data_status_t>(GetAndTransformData(data, 0));
}

void CmDXRSourceToolkit::ReadSettings()
{
}

void CmDXRSourceToolkit::Transform(ImData* input, ImData*& output)
{
    output = input;
}

// Writes `data` only when it returns get_data_status_ok; with any other status the caller's
// pointer is left as it was.
uint32_t CmDXRSourceToolkit::GetAndTransformData(ImData*& data, int64_t timeout)
{
    ImData* item = nullptr;
    if (m_liveMode)
    {
        ImLiveSourceToolkit* input = FirstLiveInput();
        if (input == nullptr || !input->GetLiveData(item, timeout))
            return get_data_status_no_data;
        if (item == nullptr)
            throw CmInvalidArgumentError<2>(GetElementName());
        // Handed on before TransformItem, so ownership passes straight to the caller. The playback
        // branch makes no such test.
        if (dynamic_cast<ImOutOfBandData*>(item) != nullptr)
        {
            data = item;
            return get_data_status_ok;
        }
        return TransformItem(item, data);
    }
    ImPlaybackSourceToolkit* input = FirstPlaybackInput();
    if (input == nullptr)
        return get_data_status_no_data;
    const get_data_status_t status = input->GetData(item);
    if (status != get_data_status_ok)
        return status;
    // Playback treats a null item as no data, whereas the live branch throws for it.
    if (item == nullptr)
        return get_data_status_no_data;
    return TransformItem(item, data);
}

uint32_t CmDXRSourceToolkit::TransformItem(ImData* item, ImData*& data)
{
    // Owns the item while Transform runs, so a throw deletes it.
    std::unique_ptr<ImData> owned(item);
    ImData* result = nullptr;
    try
    {
        // Toolkit errors leave with their own type, which GetLiveData needs to recognise a break;
        // other CmError exceptions are replaced by one naming the element.
        Transform(item, result);
    }
    catch (const ImToolkitError&)
    {
        throw;
    }
    catch (const NmError::CmError&)
    {
        throw CmInvalidOperationError<0>(GetElementName());
    }
    // The same pointer back means the item lives on and must not be deleted here. With a new
    // result or null, `owned` deletes the input item on return.
    if (result == item)
        owned.release();
    // An element that swallowed the item (a failure it reports by yielding none) delivers
    // nothing: a null item handed out as delivered would fail every element outside it.
    if (result == nullptr)
        return get_data_status_no_data;
    data = result;
    return get_data_status_ok;
}

void CmDXRSourceToolkit::StartLiveStream(stream_selection_t selection)
{
    m_breakCondition.Reset();
    if (!m_connected)
        throw CmNotConnectedError<1>();
    m_liveMode = true;
    // A first input without a live face is no error here; GetLiveData then returns false.
    if (FirstLiveInput() != nullptr)
        FirstLiveInput()->StartLiveStream(std::move(selection));
}

void CmDXRSourceToolkit::UpdateLiveStreamSelection(stream_selection_t selection)
{
    if (m_liveMode && FirstLiveInput() != nullptr)
        FirstLiveInput()->UpdateLiveStreamSelection(std::move(selection));
}

void CmDXRSourceToolkit::StopLiveStream()
{
    m_breakCondition.Reset();
    if (!m_connected)
        throw CmNotConnectedError<1>();
    m_liveMode = false;
    if (FirstLiveInput() != nullptr)
        FirstLiveInput()->StopLiveStream();
}

bool CmDXRSourceToolkit::GetLiveData(ImData*& data, int64_t timeout)
{
    // Each new round passes the full time-out again: with 500, a foreign break after 400 allows a
    // total wait of about 900.
    for (;;)
    {
        try
        {
            if (m_connected && m_liveMode)
                return GetAndTransformData(data, timeout) == get_data_status_ok;
            // Thrown inside the try so that the handler below clears the mark. Testing it first
            // reports a pending break in preference to a wrong mode or a missing connection.
            if (m_breakCondition.IsSet())
                throw CmBreakError<0>();
            if (m_connected)
                throw CmInvalidOperationError<2>("GetLiveData");
            throw CmNotConnectedError<1>();
        }
        catch (const ImBreakError&)
        {
            if (m_breakCondition.IsSet())
            {
                m_breakCondition.Reset();
                throw;
            }
            // Raised inside without a Break on this element: meant for another caller of the
            // nested toolkit, so this element reads on.
        }
    }
}
} // namespace NmToolkit
