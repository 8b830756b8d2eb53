#pragma once

#include "MediaProcessing/Utilities/StreamCollector/VideoBlockConverter.h"
#include "MediaProcessing/Video/GenericVideo/VideoFactory.h"
#include "MediaProcessing/Video/GenericVideo/VideoSequenceSplitter.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// What the block converter does: one frame packet per image of a buffer, multi-image blocks cut
// by the sequence splitter of their codec, which is kept while the codec stays the same.
class CmVideoBlockConverterImpl
{
public:
    using packet_ptr_t = CmVideoBlockConverter::packet_ptr_t;
    using packet_list_t = CmVideoBlockConverter::packet_list_t;

    CmVideoBlockConverterImpl() = default;
    CmVideoBlockConverterImpl(const CmVideoBlockConverterImpl&) = delete;
    CmVideoBlockConverterImpl& operator=(const CmVideoBlockConverterImpl&) = delete;

    // The analysis tools of `codec`, or those a test injected (VideoBlockConverterFactories.h).
    virtual std::unique_ptr<ImVideoFactory> CreateVideoFactory(uint32_t codec);
    virtual ~CmVideoBlockConverterImpl();

    // Replaces `output` by the frame packets of the buffer. False when the buffer holds no video
    // or its frames cannot be cut; a missing buffer (integrity code 2), codec 0 (code 1), H.265
    // and AV1 blocks of several images (code 2) and packets that cannot be made throw.
    // With `block` the bytes lie in it as ConvertInPlace says, and a single image that is all of
    // them is made into its frame packet there.
    bool ConvertVideoData(const uint8_t* data, uint64_t length, const NmTimeStamp::CmTimeStamp& defaultTime,
                          packet_list_t& output, bool keyFrameOnly, uint16_t startSequenceNumber,
                          std::unique_ptr<uint8_t[]>* block = nullptr);

    // A frame packet (type 16) holding a copy of the bytes, header still blank.
    static packet_ptr_t CreateByteData(const uint8_t* data, uint64_t length);
    // The same over `block`, whose bytes lie behind the header's room; the packet takes it.
    static packet_ptr_t AdoptByteData(std::unique_ptr<uint8_t[]>& block, uint64_t length);
    static void UpdateByteDataHeader(uint32_t codec, const NmTimeStamp::CmTimeStamp& frameTime,
                                     const NmTimeStamp::CmTimeStamp& sequenceBeginTime, bool keyFrame,
                                     uint16_t sequenceNumber, uint32_t orientationCode, bool interlaced,
                                     bool fieldOrder, uint32_t fieldMode,
                                     NmGenericByteData::CmGenericVideoStreamDataPacket& packet);
    // The codec number that the family of `codec` is cut and labelled with.
    static uint32_t GetConvertedCodec(uint32_t codec);
    // Makes the splitter of `codec` when there is none for it yet.
    void UpdateSplitter(uint32_t codec);

    uint32_t GetCurrentCodec() const { return m_codec; }
    bool HasSplitter() const { return m_splitter != nullptr; }

private:
    bool SplitFrames(const NmGenericByteData::CmRawVideoByteDataAccess& parsed, bool keyFrameOnly,
                     uint16_t startSequenceNumber, packet_list_t& output);
    void ForgetSplitter();

    uint32_t m_codec = 0;
    std::unique_ptr<ImVideoSequenceSplitter> m_splitter;
};
} // namespace NmMediaProcessing
