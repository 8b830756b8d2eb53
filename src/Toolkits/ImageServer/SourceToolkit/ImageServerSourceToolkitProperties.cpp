/*
 * Turns the details of a media response into property sets, one for the whole response and a slim
 * one for each packet. m_deliveredPropertyFlags decides which of the optional properties are
 * filled in. Live items use the first kind only; playback items use both.
 */
#include "Toolkits/ImageServer/SourceToolkit/ImageServerPropertyNames.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerPropertySet.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerSourceToolkit.h"
#include "Toolkits/ImageServer/SourceToolkit/SlimImageServerPropertySet.h"

#include <sstream>

namespace NmToolkit
{
namespace
{
// As an input stream reads a number: blanks skipped, stopping at the first character that does
// not belong to it; 0 when the text does not start with one.
int64_t ReadSequenceNumber(const std::string& text)
{
    std::istringstream stream(text);
    int64_t number = 0;
    // "12 ab" gives 12 and "ab" gives 0. A number too large for 64 bits fails the read and gives 0
    // as well.
    if (!(stream >> number))
        return 0;
    return number;
}
} // namespace

std::unique_ptr<CmImageServerPropertySet> CmImageServerSourceToolkit::CreatePropertySet(
    const NmImageServer::CmMediaResponse& response) const
{
    const uint32_t requested = m_deliveredPropertyFlags;
    auto set = std::make_unique<CmImageServerPropertySet>(requested);
    // One packet with motion is enough: "0010" counts as motion, "000" or an empty text does not.
    set->SetHasMotion(response.hasMotion.find('1') != std::string::npos);
    // A neighbour time of 0, or one equal to the current time, names no other record, so the
    // property is left unset.
    if (response.next != 0 && response.next != response.current)
        set->SetNextBeginTime(response.next);
    if (response.previous != 0 && response.previous != response.current)
        set->SetPrevBeginTime(response.previous);
    if ((requested & PropertySequenceNumber) != 0 && !response.sequenceId.empty())
        set->SetSequenceNumber(ReadSequenceNumber(response.sequenceId));
    if ((requested & PropertyRecordedSignatures) != 0 && !response.signatures.IsEmpty())
        set->SetRecordedSignatures(response.signatures.GetSignatures());
    if ((requested & PropertyPrivacyMask) != 0 && !response.privacyMaskState.IsEmpty())
        set->SetPrivacyMask(*response.privacyMaskState.GetDefinition(), response.privacyMaskState.GetChangeCount());
    return set;
}

void CmImageServerSourceToolkit::CreatePacketPropertySets(
    const NmImageServer::CmMediaResponse& response,
    std::vector<std::unique_ptr<CmSlimImageServerPropertySet>>& sets) const
{
    const uint32_t requested = m_deliveredPropertyFlags;
    const int64_t sequence = response.sequenceId.empty() ? 0 : ReadSequenceNumber(response.sequenceId);
    const bool sequenceKnown = (requested & PropertySequenceNumber) != 0;
    for (size_t i = 0; i < response.packets.size(); ++i)
    {
        // Motion is known only where the text has a character for the packet. With "01" and three
        // packets, the first has no motion, the second has, and the third is unknown.
        const bool motionKnown = (requested & PropertyHasMotion) != 0 && i < response.hasMotion.size();
        const bool motion = motionKnown && response.hasMotion[i] == '1';
        // The sets are added in packet order, so a set and its packet share the same index.
        sets.push_back(std::make_unique<CmSlimImageServerPropertySet>(motionKnown, motion, sequenceKnown, sequence));
    }
}
} // namespace NmToolkit
