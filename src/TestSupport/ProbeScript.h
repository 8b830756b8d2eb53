#pragma once

#include "TestSupport/ScriptedRecordingSource.h"
#include "Toolkits/Framework/Core/ToolkitTypes.h"

#include <optional>
#include <string>
#include <vector>

// The script of a "source"/"probe" toolkit of the test copy of the library, read from its
// /toolkit/config:
//   <name>inner</name>                  the journal its calls go to (default "probe")
//   <faces>live|playback|both</faces>   its source faces (default both)
//   <supported>A B</supported>          the property names it delivers (default the neighbours)
//   <recording> items </recording>      its recording, in time order
//   <live> steps </live>                its live stream: items, <break/>, <fail/>, <lost/>, <empty/>
//   <failnext operation="MoveTo" kind="toolkit|primitive|unreachable|unauthorized|break"
//             count="1"/>
//                                       the next `count` calls fail so
// An item: <item kind="video|audio|metadata|image|status|event" begin="1000" end="1000"
// key="false" frames="1000 1040" sequence="true" flags="Live_Preamble Has_Motion" mask="7"
// grid="2x2;10;01" at="1700000000000" payload="a.bin b.bin" codec="3" block="10" doubles="Level=1.0"
// integers="Sequence_Number=2" bytes="Recorded_Signatures=s.bin" frame_properties="true"
// unconverted="p.bin"/>, all attributes but begin optional; an audio item with frames="" is an empty group; "doubles"
// attaches double properties (any strtod form), "integers" 64-bit integer ones, "bytes" byte
// arrays read from files; "frame_properties" gives a group's frames the group's properties too;
// "unconverted" names the packet file the item was converted from;
// "mask" is the identifier of the item's privacy mask, "grid" its cells in the chain's mask text
// (default none masked); "at" (live only) is the wall-clock time the item is ready from; "payload"
// names files, each a whole stream packet that the item (or a frame of its group, in order)
// carries; "codec" is written into the packet's codec field; "block" makes a group's data a
// recorded block of that type holding its frames' pictures.
namespace NmTestProviders
{
enum class EmProbeFaces
{
    Both,
    Playback,
    Live
};

struct SmProbeFailure
{
    std::string operation;
    NmTestSupport::CmScriptedPlaybackSource::EmFailure kind;
    size_t count = 1;
};

struct SmProbeScript
{
    std::string name = "probe";
    EmProbeFaces faces = EmProbeFaces::Both;
    std::optional<NmToolkit::property_names_t> supported;
    std::vector<NmTestSupport::SmScriptedItem> recording;
    std::optional<std::vector<NmTestSupport::SmScriptedLiveStep>> live;
    std::vector<SmProbeFailure> failures;
};

// XML errors pass; a value that does not read throws NmXerces::CmXmlError too.
SmProbeScript ReadProbeScript(const std::string& configuration);
// Sets a scripted source up as the script says.
void ApplyProbeScript(const SmProbeScript& script, NmTestSupport::CmScriptedPlaybackSource& source);
} // namespace NmTestProviders
