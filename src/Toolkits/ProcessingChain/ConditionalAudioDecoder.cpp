/*
 * Hands audio items through undecoded when their codec is on a configured pass list and decodes
 * the others. ReadSettings turns the configured names into codec numbers, and GetData reads an
 * item from the first input, lets ShouldDecode compare its codec with those numbers, then either
 * gives that item to the caller or leaves the work to the base decoder.
 */
#include "Toolkits/ProcessingChain/ConditionalAudioDecoder.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/RawAudioByteDataAccess.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

namespace NmToolkit
{
namespace
{
// The codec numbers of the pass list. PCM_LAW shares G.711's number: stored G.711 audio carries
// that one whichever name listed it.
constexpr std::pair<std::string_view, uint32_t> g_codecNames[] = {
    {"PCM", 1},    {"PCM_LAW", 3},    {"G711", 3},       {"G721", 4},       {"G722", 5},  {"G722_1", 6},
    {"G723", 7},   {"G723_1", 8},     {"G726", 9},       {"G727", 10},      {"G728", 11}, {"G729", 12},
    {"MPEG1", 16}, {"MPEG2_AAC", 17}, {"MPEG4_AAC", 18}, {"DOLBY_AC3", 19}, {"DTS", 20},
};

// Case is ignored, so "g711" and "G711" both give 3. An unlisted name throws, which makes a
// misspelt setting fail while the settings are read.
uint32_t CodecNumber(const std::string& name)
{
    std::string upper = name;
    NmCommon::MakeUpper(upper);
    for (const auto& [codecName, number] : g_codecNames)
        if (upper == codecName)
            return number;
    throw CmNotSupportedError<2>(name, "Unknown audio codec.");
}
} // namespace

CmConditionalAudioDecoder::CmConditionalAudioDecoder(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
    : CmAudioDecoder(std::move(node))
{
}

// "G711,pcm" yields the list 3, 1. The default "*" leaves the list empty, which ShouldDecode takes
// as decoding everything.
void CmConditionalAudioDecoder::ReadSettings()
{
    CmAudioDecoder::ReadSettings();
    const std::string formats = GetSetting("pass_format", "*");
    if (formats == "*")
        return;
    // Every comma ends a name, blanks belong to the names: "G711, PCM" and "G711," fail.
    for (const std::string& name : NmCommon::Split(formats, ","))
        m_passCodecs.push_back(CodecNumber(name));
}

bool CmConditionalAudioDecoder::ShouldDecode(const ImData& item) const
{
    if (m_passCodecs.empty())
        return true;
    const ImData* examined = &item;
    if (const auto* vector = dynamic_cast<const ImMediaDataVector*>(&item))
    {
        // The first member alone decides for the whole vector; the codecs of later members are not
        // looked at.
        const std::vector<ImMediaData*> members = vector->GetMediaData();
        if (members.empty() || members.front() == nullptr)
            throw CmStreamError<0>(QM_LOCATION + "Media data vector received is empty");
        examined = members.front();
    }
    else if (dynamic_cast<const ImMediaData*>(&item) == nullptr)
        throw CmStreamError<0>(QM_LOCATION + "Media data received is not ImMediaData");
    const NmGenericByteData::CmGenericByteData packet(examined->GetDataPointer(), examined->GetDataSize());
    const NmGenericByteData::CmRawAudioByteDataAccess audio(packet);
    // With 3 on the list, a packet of codec 3 gives false and is passed on, while one of codec 1
    // gives true.
    return std::find(m_passCodecs.begin(), m_passCodecs.end(), audio.m_codec) == m_passCodecs.end();
}

ImPlaybackSourceToolkit::get_data_status_t CmConditionalAudioDecoder::GetData(ImData*& data)
{
    ImPlaybackSourceToolkit* input = FirstPlaybackInput();
    if (!IsConnected() || input == nullptr)
        throw CmNotConnectedError<1>();
    if (IsLiveMode())
        throw CmInvalidOperationError<1>("GetData");
    ImData* read = nullptr;
    const get_data_status_t status = input->GetData(read);
    // Owned from here on, so the item is freed on the early return and when ShouldDecode throws.
    std::unique_ptr<ImData> item(read);
    // An ok status without an item is turned into no_data, and other statuses go back as they
    // came; data is left untouched in both cases.
    if (status != get_data_status_ok || item == nullptr)
        return status != get_data_status_ok ? status : get_data_status_no_data;
    if (!ShouldDecode(*item))
    {
        data = item.release();
        return get_data_status_ok;
    }
    // The input has not moved: the decoding path reads the same item again.
    item.reset();
    return CmAudioDecoder::GetData(data);
}
} // namespace NmToolkit
