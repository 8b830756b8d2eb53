/*
 * Compares an SEI unit and turns it into text and back, with the work on each message left to the
 * message's own class. Dump writes the header section, the number of messages and then one section
 * per message; Load uses that number and each section's payload type to build the list anew. The
 * unit owns its messages.
 */
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264SupplementalEnhancementInformation.h"

#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedUnitText.h"

namespace NmMediaProcessing
{
using namespace NmUnitText;

namespace
{
// A message takes at least a type byte and a size byte.
constexpr uint64_t LeastMessageBits = 16;
} // namespace

bool CmParsedVideoStreamUnitH264SupplementalEnhancementInformation::IsEqual(const ImParsedVideoStreamUnit& other) const
{
    if (!CmParsedVideoStreamUnitH264::IsEqual(other))
        return false;
    const MessageList& messages =
        static_cast<const CmParsedVideoStreamUnitH264SupplementalEnhancementInformation&>(other).m_SEI_messages;
    // Must come before the loop, which indexes both lists up to the same size.
    if (messages.size() != m_SEI_messages.size())
        return false;
    for (size_t i = 0; i < messages.size(); ++i)
    {
        // Messages are compared by position, so the same messages in another order make the units
        // unequal.
        if (!m_SEI_messages[i]->IsEqual(*messages[i]))
            return false;
    }
    return true;
}

void CmParsedVideoStreamUnitH264SupplementalEnhancementInformation::Dump(std::ostream& out) const
{
    CmParsedVideoStreamUnitH264::Dump(out);
    WriteTitle(out, "========Sup.=Enhanc.=Info.=Content==========");
    WriteField(out, "m_SEI_messages.size() ", uint64_t{m_SEI_messages.size()});
    for (const auto& message : m_SEI_messages)
        message->Dump(out);
}

void CmParsedVideoStreamUnitH264SupplementalEnhancementInformation::Load(std::istream& in)
{
    SkipWord(in);
    uint64_t count = 0;
    ReadField(in, count);
    // Done before the count is checked, so a refused count leaves an empty list and not the old
    // messages.
    m_SEI_messages.clear();
    // Bounds the count before any message is created, so a value such as 18446744073709551615
    // fails the stream at once.
    if (count > MostInUnit(LeastMessageBits))
    {
        Fail(in);
        return;
    }
    for (uint64_t i = 0; i < count && in; ++i)
    {
        // Every message section opens with a title, followed by its type and size.
        SkipWord(in);
        uint32_t payloadType = 0;
        uint64_t payloadSize = 0;
        ReadField(in, payloadType);
        ReadField(in, payloadSize);
        if (!in)
            break;
        // The type decides the class, so it has to be read before the message exists; its Load
        // then continues behind the size.
        auto message = CmH264SupplementalEnhancementInformationMessage::Create(payloadType);
        message->SetPayloadType(payloadType);
        message->SetPayloadSize(payloadSize);
        message->Load(in);
        // A message whose own Load failed is still added; the loop then ends on the stream state,
        // which callers must check.
        m_SEI_messages.push_back(std::move(message));
    }
}
} // namespace NmMediaProcessing
