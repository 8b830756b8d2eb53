/*
 * Maps codec numbers to display names through a table indexed by the number itself.
 */
#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"

namespace NmMediaProcessing
{
const char* GetAudioCodecName(uint32_t codec)
{
    // Entries 13 to 15 are fillers that keep MPEG-1 at index 16.
    static const char* const names[] = {"Unknown",    "PCM",        "PCM law", "G.711",   "G.721",  "G.722",
                                        "G.722.1",    "G.723",      "G.723.1", "G.726",   "G.727",  "G.728",
                                        "G.729",      "Invalid",    "Invalid", "Invalid", "MPEG-1", "MPEG-2 AAC",
                                        "MPEG-4 AAC", "Dolby AC-3", "DTS"};
    // Numbers from 21 up never reach the table.
    return codec < sizeof(names) / sizeof(names[0]) ? names[codec] : "Invalid";
}
} // namespace NmMediaProcessing
