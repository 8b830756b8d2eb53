#pragma once

#include "Primitives/Thread/Condition.h"
#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace NmXerces
{
class CmXmlDocumentWrapper;
class CmXmlNodeWrapper;
} // namespace NmXerces

namespace NmToolkit
{
// The processing chain ("source"/"dxr") and the base of every chain element. The top-level
// object parses its configuration and owns one input, the outermost element; an element is a
// source toolkit of its own whose inputs are the elements, or the nested toolkit, configured
// inside its node. Calls travel inwards and are forwarded to the first input only; items travel
// outwards, one per GetData or GetLiveData call, each element transforming the one item its
// first input delivered. Nothing is queued and no thread is started here.
//
// One thread drives a chain. Break may come from any other thread: it marks every element on
// the way in, so a wait in the nested toolkit ends and the break error travels back out, each
// element consuming its own mark.
class CmDXRSourceToolkit : public ImPlaybackSourceToolkit, public ImLiveSourceToolkit
{
public:
    // The top level over a whole configuration text. A chain that cannot be built (text not
    // well-formed, no single element under /toolkit/config, an unknown element name, a nested
    // toolkit that cannot be made) is still constructed; its Connect then fails with
    // CmConfigurationError<0>.
    explicit CmDXRSourceToolkit(const std::string& configuration);
    // An element over its configuration node: builds an input for each element child, in
    // document order. An element without children is invalid.
    explicit CmDXRSourceToolkit(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);
    CmDXRSourceToolkit(const CmDXRSourceToolkit&) = delete;
    CmDXRSourceToolkit& operator=(const CmDXRSourceToolkit&) = delete;
    // Destroys the inputs from the last to the first, those the factory made through it.
    ~CmDXRSourceToolkit() override;

    void Break() override;
    // The first Connect connects the first input, keeps the requested names an element can pass
    // on (a chain that is only a nested toolkit keeps the nested toolkit's answer), reads the
    // settings and leaves live mode. A later one only reconnects the first input.
    void Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout) override;
    void Connect(int64_t timeout) override;
    void Disconnect() override;
    // Forwarded inwards first; a value that changes an update key an element's setting refers to
    // makes that element read its settings again. A setting it then refuses:
    // CmInvalidArgumentError<1> with the name and value ("Unknown" for both from the list form).
    void UpdateConfiguration(const configuration_list_t& settings) override;
    void UpdateConfiguration(const std::string& name, const std::string& value) override;

    // Moves and GetData: not connected CmNotConnectedError<1>; in live mode
    // CmInvalidOperationError<1> naming the operation; without a playback input, status 1.
    void UpdatePlaybackStreamSelection(stream_selection_t selection) override;
    move_status_t MoveFirst() override;
    move_status_t MoveLast() override;
    move_status_t MoveNext() override;
    move_status_t MovePrevious() override;
    move_status_t MoveNextSequence() override;
    move_status_t MovePreviousSequence() override;
    move_status_t MoveTo(int64_t time, search_criteria_t criteria) override;
    // The first input's item through Transform; status 1 when no item came or Transform yields none.
    get_data_status_t GetData(ImData*& data) override;

    // The element contract. ReadSettings runs at the end of the first Connect and after an update
    // of a key a setting refers to; the base reads nothing. Transform turns the item an input
    // delivered into the item handed out: the input item itself, a new item (the input item is
    // then deleted by the caller), or null for none. The base hands the input item on.
    virtual void ReadSettings();
    virtual void Transform(ImData* input, ImData*& output);

    void StartLiveStream(stream_selection_t selection) override;
    void UpdateLiveStreamSelection(stream_selection_t selection) override;
    void StopLiveStream() override;
    // The first input's live item through Transform; out-of-band items pass untransformed. False
    // when none came within the time-out or Transform yields none. An input that reports an item
    // and hands out none: CmInvalidArgumentError<2> naming the element. A break error that
    // reaches an element whose Break was not called is not meant for it: it asks again.
    bool GetLiveData(ImData*& data, int64_t timeout) override;

protected:
    // The setting's text, following an attribute "<name>_update_key" to a value given by
    // UpdateConfiguration; false when the setting is absent.
    bool TryGetSetting(const std::string& name, std::string& value);
    std::string GetSetting(const std::string& name, const std::string& defaultValue);
    // "true" or "false" in any letter case; else the default.
    bool GetBoolSetting(const std::string& name, bool defaultValue);
    // A switch that is on only for the exact text "true"; `defaultText` stands in when absent.
    bool GetSwitchSetting(const std::string& name, const std::string& defaultText);
    // A decimal number written exactly, or an infinity written as one word; else the default.
    double GetDoubleSetting(const std::string& name, double defaultValue);
    // An RFC 3339 time as milliseconds since 1970; else the default.
    int64_t GetTimeSetting(const std::string& name, int64_t defaultValue);
    // Copies each negotiated property the item has into `properties`; the "Original_..." names an
    // image lacks come from the image's own size and pixel aspect ratio.
    void CopyPassThroughProperties(const ImData& item, CmPropertySet& properties) const;
    std::string GetElementName() const;
    // For an element that consumes a property its input delivers: the items it hands out lack it.
    void RemoveNegotiatedProperty(const std::string& name) { m_negotiatedProperties.erase(name); }
    // The first input's item, transformed, in live mode or in playback; 0 when one is handed
    // out, else the input's status (1 when nothing came).
    uint32_t GetAndTransformData(ImData*& data, int64_t timeout);

    // The names Connect negotiated, which the items an element hands out may carry.
    const std::set<std::string>& NegotiatedProperties() const { return m_negotiatedProperties; }
    // The event Break sets, for an element that waits on its own.
    NmThread::CmCondition& BreakCondition() { return m_breakCondition; }

    bool IsConnected() const { return m_connected; }
    bool IsLiveMode() const { return m_liveMode; }
    void SetLiveMode(bool liveMode) { m_liveMode = liveMode; }
    ImPlaybackSourceToolkit* FirstPlaybackInput() const;
    ImLiveSourceToolkit* FirstLiveInput() const;

    // The inputs in configuration order (owned) and their two faces (null where an input lacks
    // one); all three are fixed once the chain is built.
    std::vector<ImSourceToolkit*> m_inputs;
    std::vector<ImPlaybackSourceToolkit*> m_playbackInputs;
    std::vector<ImLiveSourceToolkit*> m_liveInputs;

private:
    struct SmNestedChain
    {
    };
    // A chain nested in another over its <toolkit> node, sharing the outer chain's document.
    CmDXRSourceToolkit(std::shared_ptr<NmXerces::CmXmlNodeWrapper> toolkit, SmNestedChain);

    void LoadConfiguration(const std::string& configuration);
    // Builds the single element under the <toolkit> node's <config>; an invalid chain otherwise.
    void LoadChain(const NmXerces::CmXmlNodeWrapper& toolkit);
    bool Initialize(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);
    // One input for a configuration node: an element of the factory's table or a nested toolkit.
    ImSourceToolkit* CreateElement(const std::shared_ptr<NmXerces::CmXmlNodeWrapper>& node);
    static ImSourceToolkit* CreateImageElement(const std::shared_ptr<NmXerces::CmXmlNodeWrapper>& node);
    // A nested chain of this kind is built over the same document; any other toolkit through
    // the factory, from its own text.
    ImSourceToolkit* CreateNestedToolkit(const std::shared_ptr<NmXerces::CmXmlNodeWrapper>& node);
    void AddInput(ImSourceToolkit* input);
    void ReleaseInputs();
    // Throws unless the element is connected and not in live mode.
    void CheckPlayback(const char* operation) const;
    // Runs Transform on an item this call owns.
    uint32_t TransformItem(ImData* item, ImData*& data);
    void ReadSettingsAfterUpdate(const std::string& name, const std::string& value);

    // Declared first, so that the inputs it made, released in the destructor, find it alive.
    CmToolkitFactory m_toolkitFactory;
    std::shared_ptr<NmXerces::CmXmlDocumentWrapper> m_document;
    std::shared_ptr<NmXerces::CmXmlNodeWrapper> m_node;
    bool m_topLevel = false;
    bool m_valid = false;
    bool m_connected = false;
    bool m_liveMode = false;
    std::set<std::string> m_negotiatedProperties;
    std::map<std::string, std::string> m_updateValues;
    std::set<std::string> m_usedUpdateKeys;
    // A manual-reset event: set by Break, cleared by Connect, the live stream's start and stop,
    // and by GetLiveData when it reports the break.
    NmThread::CmCondition m_breakCondition{false, false};
};
} // namespace NmToolkit
