/*
 * Turns a probe's XML configuration into an SmProbeScript and sets a scripted source up from it.
 * ReadProbeScript walks the children of /toolkit/config, passing recorded items to ReadItem and
 * live steps to ReadLiveStep, which calls ReadItem in turn for steps that carry an item. Payload
 * files are loaded during parsing, so a missing one fails the read and not a later playback.
 * ApplyProbeScript then hands over the supported names, live steps and failures; name, faces and
 * recording are left to whoever builds the source.
 */
#include "TestSupport/ProbeScript.h"

#include "Primitives/Common/ConvertFromString.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/PrivacyMaskGridText.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace NmTestProviders
{
namespace
{
using NmTestSupport::EmScriptedKind;
using NmTestSupport::SmScriptedItem;
using NmTestSupport::SmScriptedLiveStep;

// Splits at runs of white space, so blank text gives no words, and a name or file in a list cannot
// itself hold a space.
std::vector<std::string> Words(const std::string& text)
{
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

// Read whole: a recording of long stretches of video holds thousands of payload files.
std::vector<uint8_t> FileBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    // The file is opened at its end, so the position is its size; -1 stands for a file that did
    // not open. An empty file has size 0 and gives an empty vector.
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0)
        throw NmXerces::CmXmlError(QM_LOCATION, "Payload file '" + file + "' does not open!", 11);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        throw NmXerces::CmXmlError(QM_LOCATION, "Payload file '" + file + "' does not read!", 11);
    return bytes;
}

// The match is exact, case included, and an unknown name throws, so a misspelt kind cannot pass as
// another.
EmScriptedKind KindOf(const std::string& name)
{
    if (name == "video")
        return EmScriptedKind::VideoFrame;
    if (name == "audio")
        return EmScriptedKind::Audio;
    if (name == "metadata")
        return EmScriptedKind::MetaData;
    if (name == "image")
        return EmScriptedKind::Image;
    if (name == "status")
        return EmScriptedKind::LiveStatus;
    if (name == "event")
        return EmScriptedKind::Event;
    throw NmXerces::CmXmlError(QM_LOCATION, "Unknown item kind '" + name + "'!", 11);
}

SmScriptedItem ReadItem(const NmXerces::CmXmlNodeWrapper& node)
{
    SmScriptedItem item;
    std::string text;
    if (node.GetAttributeValue("kind", text))
        item.m_kind = KindOf(text);
    node.GetAttributeValue("begin", item.m_begin);
    // Set between the two reads, so an item without "end" ends where it begins: a begin of 1000
    // alone gives 1000 to 1000.
    item.m_end = item.m_begin;
    node.GetAttributeValue("end", item.m_end);
    node.GetAttributeValue("key", item.m_keyFrame);
    node.GetAttributeValue("sequence", item.m_sequenceStart);
    node.GetAttributeValue("frame_properties", item.m_framesShareProperties);
    if (node.GetAttributeValue("frames", text))
    {
        // Marks the group even when the list is blank: m_frames then stays empty, yet the item
        // still differs from one without the attribute.
        item.m_group = true;
        for (const std::string& frame : Words(text))
        {
            int64_t time = 0;
            if (!NmCommon::ConvertFromString(time, frame))
                throw NmXerces::CmXmlError(QM_LOCATION, "Frame time '" + frame + "' is no number!", 11);
            item.m_frames.push_back(time);
        }
    }
    if (node.GetAttributeValue("flags", text))
        item.m_flags = Words(text);
    // "Name=value ...": strtod's forms, "-inf" and "nan" among them.
    if (node.GetAttributeValue("doubles", text))
        for (const std::string& word : Words(text))
        {
            // In "Level=1.0" the sign is at 5, strtod starts at 6 and must stop at the terminator.
            // "Level=" stops where it starts and "Level=1x" stops at the x, so both throw. Without
            // a sign end stays null, which has to be tested before it is read through.
            const size_t equals = word.find('=');
            char* end = nullptr;
            const double value = equals == std::string::npos ? 0.0 : std::strtod(word.c_str() + equals + 1, &end);
            if (end == nullptr || *end != '\0' || end == word.c_str() + equals + 1)
                throw NmXerces::CmXmlError(QM_LOCATION, "Double '" + word + "' is no name=number!", 11);
            item.m_doubles.emplace_back(word.substr(0, equals), value);
        }
    node.GetAttributeValue("width", item.m_width);
    node.GetAttributeValue("height", item.m_height);
    node.GetAttributeValue("subformat", item.m_subformat);
    node.GetAttributeValue("body", item.m_body);
    if (node.GetAttributeValue("payload", text))
        for (const std::string& file : Words(text))
            item.m_packets.push_back(FileBytes(file));
    // Taken whole and not split into words, so unlike a payload name this path may hold spaces.
    if (node.GetAttributeValue("unconverted", text))
        item.m_unconverted = FileBytes(text);
    // "Name=number ...".
    if (node.GetAttributeValue("integers", text))
        for (const std::string& word : Words(text))
        {
            // "Sequence_Number=2" has its sign at 15, so the name is the first 15 characters and
            // the number starts at 16.
            const size_t equals = word.find('=');
            int64_t value = 0;
            if (equals == std::string::npos || !NmCommon::ConvertFromString(value, word.substr(equals + 1)))
                throw NmXerces::CmXmlError(QM_LOCATION, "Integer '" + word + "' is no name=number!", 11);
            item.m_integers.emplace_back(word.substr(0, equals), value);
        }
    // "Name=file ...": the file's bytes.
    if (node.GetAttributeValue("bytes", text))
        for (const std::string& word : Words(text))
        {
            // Split at the first sign, so the file name may itself contain one.
            const size_t equals = word.find('=');
            if (equals == std::string::npos)
                throw NmXerces::CmXmlError(QM_LOCATION, "Bytes '" + word + "' are no name=file!", 11);
            item.m_byteArrays.emplace_back(word.substr(0, equals), FileBytes(word.substr(equals + 1)));
        }
    // Read into a local, so the item's field is not touched when the attribute is absent.
    uint16_t codec = 0;
    if (node.GetAttributeValue("codec", codec))
        item.m_codec = codec;
    uint32_t blockType = 0;
    if (node.GetAttributeValue("block", blockType))
        item.m_blockType = blockType;
    uint64_t mask = 0;
    if (node.GetAttributeValue("mask", mask))
    {
        // Stays default-built without "grid". A "grid" without "mask" is not looked at, since the
        // mask alone decides whether the item gets the property.
        NmMediaProcessing::CmPrivacyMaskGridDefinition grid;
        if (node.GetAttributeValue("grid", text))
            grid = NmToolkit::ParsePrivacyMaskGridConfiguration(text);
        item.m_privacyMask = std::make_shared<NmToolkit::CmPrivacyMaskProperty>(mask, std::move(grid));
    }
    return item;
}

SmScriptedLiveStep ReadLiveStep(const NmXerces::CmXmlNodeWrapper& node)
{
    SmScriptedLiveStep step;
    const std::string name = node.GetName();
    if (name == "break")
        step.m_action = SmScriptedLiveStep::EmAction::Break;
    else if (name == "fail")
        step.m_action = SmScriptedLiveStep::EmAction::Fail;
    else if (name == "lost")
        step.m_action = SmScriptedLiveStep::EmAction::Lost;
    else if (name == "empty")
        step.m_action = SmScriptedLiveStep::EmAction::ReportWithoutItem;
    else
    {
        // An element with any other name is read as an item. Only here is "at" read, so on a
        // recorded item it has no effect.
        step.m_item = ReadItem(node);
        int64_t at = 0;
        if (node.GetAttributeValue("at", at))
            step.m_readyAt = at;
    }
    return step;
}
} // namespace

SmProbeScript ReadProbeScript(const std::string& configuration)
{
    SmProbeScript script;
    const auto document = NmXerces::CmXmlWrapper().LoadXml(configuration);
    const auto config = document->SelectSingleNode("/toolkit/config");
    // Without a config element the struct's defaults stand: journal "probe", both faces and
    // nothing recorded.
    if (!config)
        return script;
    if (const auto name = config->SelectSingleNode("name"))
        name->GetValue(script.name);
    if (const auto faces = config->SelectSingleNode("faces"))
    {
        std::string text;
        faces->GetValue(text);
        // Text other than "live" or "playback" gives both faces.
        script.faces =
            text == "live" ? EmProbeFaces::Live : (text == "playback" ? EmProbeFaces::Playback : EmProbeFaces::Both);
    }
    if (const auto supported = config->SelectSingleNode("supported"))
    {
        std::string text;
        supported->GetValue(text);
        const std::vector<std::string> names = Words(text);
        script.supported = NmToolkit::property_names_t(names.begin(), names.end());
    }
    if (const auto recording = config->SelectSingleNode("recording"))
        for (const auto& item : recording->GetChildNodes())
            script.recording.push_back(ReadItem(*item));
    if (const auto live = config->SelectSingleNode("live"))
    {
        // Made before the loop, so a live element without steps is an empty script, which
        // ApplyProbeScript still sets, and not a missing one, which it skips.
        script.live.emplace();
        for (const auto& step : live->GetChildNodes())
            script.live->push_back(ReadLiveStep(*step));
    }
    for (const auto& failure : config->SelectNodes("failnext"))
    {
        using EmFailure = NmTestSupport::CmScriptedPlaybackSource::EmFailure;
        std::string operation;
        std::string kind;
        size_t count = 1;
        failure->GetAttributeValue("operation", operation);
        failure->GetAttributeValue("kind", kind);
        failure->GetAttributeValue("count", count);
        // A kind that is absent or not listed here means a toolkit error; it does not throw as an
        // unknown item kind does.
        const EmFailure failureKind = kind == "primitive"      ? EmFailure::PrimitiveError
                                      : kind == "unreachable"  ? EmFailure::Unreachable
                                      : kind == "unauthorized" ? EmFailure::Unauthorized
                                      : kind == "break"        ? EmFailure::Break
                                                               : EmFailure::ToolkitError;
        script.failures.push_back({operation, failureKind, count});
    }
    return script;
}

void ApplyProbeScript(const SmProbeScript& script, NmTestSupport::CmScriptedPlaybackSource& source)
{
    source.RequireConnection();
    // A missing element leaves the source's own names in force, while an empty one replaces them
    // with an empty list.
    if (script.supported)
        source.SetSupportedProperties(*script.supported);
    if (script.live)
        source.SetLiveScript(*script.live);
    for (const SmProbeFailure& failure : script.failures)
        source.FailNext(failure.operation, failure.kind, failure.count);
}
} // namespace NmTestProviders
