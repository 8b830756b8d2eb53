#pragma once

#include "MediaProcessing/Video/VideoCodecH264/Parser/H264SupplementalEnhancementInformationMessage.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264.h"

#include <memory>
#include <utility>
#include <vector>

namespace NmMediaProcessing
{
// An SEI unit (nal_unit_type 6): its messages in stream order.
class CmParsedVideoStreamUnitH264SupplementalEnhancementInformation : public CmParsedVideoStreamUnitH264
{
public:
    using MessageList = std::vector<std::unique_ptr<CmH264SupplementalEnhancementInformationMessage>>;

    const MessageList& GetMessages() const { return m_SEI_messages; }
    void AppendMessage(std::unique_ptr<CmH264SupplementalEnhancementInformationMessage> message)
    {
        m_SEI_messages.push_back(std::move(message));
    }

    // Nothing changes.
    void Reset() override {}
    // The same number of messages, each equal to the other's at its position.
    bool IsEqual(const ImParsedVideoStreamUnit& other) const override;
    void Dump(std::ostream& out) const override;
    // Replaces the messages by those of the text, each of the class its payload type names.
    void Load(std::istream& in) override;

protected:
    MessageList m_SEI_messages;
};
} // namespace NmMediaProcessing
