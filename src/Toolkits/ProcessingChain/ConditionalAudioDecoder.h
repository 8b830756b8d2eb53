#pragma once

#include "Toolkits/ProcessingChain/AudioDecoder.h"

#include <cstdint>
#include <vector>

namespace NmToolkit
{
// "conditional_audio_decoder": the audio decoder with a pass list. "pass_format" names codecs,
// separated by commas and matched in any letter case ("G711,PCM"); recorded items of a listed
// codec are handed on undecoded, so an export can store them as they are. Live items are always
// decoded. "*" (the default) leaves the list as it is; each other value adds to it.
class CmConditionalAudioDecoder : public CmAudioDecoder
{
public:
    explicit CmConditionalAudioDecoder(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);

    // A name outside the codec table: CmNotSupportedError<2> naming it; the names before it
    // stay listed.
    void ReadSettings() override;
    // An empty media data vector, or an item that is no media data: CmStreamError<0>.
    get_data_status_t GetData(ImData*& data) override;

private:
    bool ShouldDecode(const ImData& item) const;

    std::vector<uint32_t> m_passCodecs;
};
} // namespace NmToolkit
