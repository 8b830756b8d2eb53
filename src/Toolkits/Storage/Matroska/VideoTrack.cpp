/*
 * Turns a source configuration into what a Matroska video track needs. The first recorded item
 * decides the codec strategy, and the first item of a decoding chain gives the picture size and
 * pixel ratio. Both then go into the transcoding chain that delivers the frames and into the track
 * entries, so configuration, strategy and size must belong together; setting a configuration
 * renews all three. Sources opened for a look are released before the method returns.
 */
#include "Toolkits/Storage/Matroska/VideoTrack.h"

#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Storage/Matroska/AV1Strategy.h"
#include "Toolkits/Storage/Matroska/H264Strategy.h"
#include "Toolkits/Storage/Matroska/H265Strategy.h"
#include "Toolkits/Storage/Matroska/JPEGStrategy.h"
#include "Toolkits/Storage/Matroska/MPEG4Strategy.h"
#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"
#include "Toolkits/Storage/Matroska/SourceConsumer.h"
#include "Toolkits/Storage/Matroska/SourceLook.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace NmToolkit
{
namespace
{
const char* const ChainBegin = "<toolkit type='source'><provider>dxr</provider><config>";
const char* const ChainEnd = "</config></toolkit>";

// The block types of the codecs with a strategy of their own; type 5, a form of MPEG-4 that
// Matroska players do not take as such, goes out as JPEG.
std::unique_ptr<ImVideoStrategy> StrategyFor(const ImMediaData& item)
{
    const NmGenericByteData::CmGenericVideoByteDataBlock block(item.GetDataPointer(), item.GetDataSize());
    switch (block.GetType())
    {
    case 13: return std::make_unique<CmH265Strategy>(&item);
    case 10: return std::make_unique<CmH264Strategy>(&item);
    case 14: return std::make_unique<CmAV1Strategy>(&item);
    case 4:
    case 6: return std::make_unique<CmMPEG4Strategy>(&item);
    default: return nullptr;
    }
}
} // namespace

CmVideoTrack::CmVideoTrack(ImSourceConsumer* consumer)
    : m_consumer(consumer)
{
    // With no configuration yet, neither call opens a source: the track starts with the JPEG
    // strategy and a size of 1 by 1.
    ChooseStrategy();
    MeasureVideo();
}

void CmVideoTrack::SetConfiguration(const std::string& xml)
{
    // The member itself may be passed to look at the source again; then only the copy is skipped.
    if (&xml != &m_configuration)
        m_configuration = xml;
    ChooseStrategy();
    MeasureVideo();
}

void CmVideoTrack::ChooseStrategy()
{
    // Dropped first, so an error while the source is open leaves no strategy rather than that of
    // an earlier configuration. The methods below therefore test for null.
    m_strategy.reset();
    if (!m_configuration.empty())
    {
        CmSourceLook look(m_consumer);
        // The result is not needed: without an item the casts below give null and JPEG is chosen.
        look.Open(m_configuration, true);
        const auto* media = dynamic_cast<const ImMediaData*>(look.GetFirst());
        // An item that is media but not a media data vector gets no strategy from its block type
        // and falls to JPEG too.
        if (media != nullptr && dynamic_cast<const ImMediaDataVector*>(media) != nullptr)
            m_strategy = StrategyFor(*media);
        // Closed by hand because an error in the release gets out here, while the destructor would
        // swallow it. The strategy is already built, as the item is deleted now.
        look.Close();
    }
    if (!m_strategy)
        m_strategy = std::make_unique<CmJPEGStrategy>();
}

void CmVideoTrack::MeasureVideo()
{
    // Set before the early return and before opening, so a failure leaves a size of 1 by 1 with
    // square pixels, not the previous picture's.
    m_width = 1;
    m_height = 1;
    m_pixelAspectRatio = 1.0;
    if (m_configuration.empty())
        return;
    CmSourceLook look(m_consumer);
    look.Open(DecoderChain(), false);
    const auto* image = dynamic_cast<const ImImage*>(look.GetFirst());
    if (image != nullptr && image->GetWidth() != 0 && image->GetHeight() != 0)
    {
        m_width = image->GetWidth();
        m_height = image->GetHeight();
        // A ratio that gives no display width (none, not positive, or beyond the element's 32
        // bits) leaves the pixels square, also for the transcoding chain.
        const double ratio = image->GetPixelAspectRatio();
        // Rounded as in WriteTrackEntry. With a width of 720, a ratio of 1.5 gives 1080.5 and is
        // taken; 0.0005 gives 0.86 and is refused, as it would write a display width of 0.
        const double displayWidth = static_cast<double>(m_width) * ratio + 0.5;
        if (std::isfinite(ratio) && displayWidth >= 1.0 && displayWidth < 4294967296.0)
            m_pixelAspectRatio = ratio;
    }
    look.Close();
}

// The configuration goes in as XML, not as escaped text, so it must be well-formed where it
// stands.
std::string CmVideoTrack::DecoderChain() const
{
    return std::string(ChainBegin) + "<video_decoder>" + m_configuration + "</video_decoder>" + ChainEnd;
}

std::string CmVideoTrack::TranscodingChain(bool forceTranscoding, bool removableMasksLifted) const
{
    std::ostringstream chain;
    // The global locale could write a decimal comma into the ratio or group the digits of 1920.
    chain.imbue(std::locale::classic());
    chain.precision(14);
    // The media flow from the inside out: decoder, resize, JPEG encoder. Naming the strategy's
    // codec lets its frames through undecoded; "none" takes that place when transcoding is forced.
    chain << ChainBegin << "<jpeg_encoder non_bitmap_pass_through='true' quality='80'>"
          << "<image_filled_resize width='" << m_width << "' height='" << m_height << "' pixel_aspect_ratio='"
          << m_pixelAspectRatio << "' non_bitmap_pass_through='true'>"
          << "<conditional_video_decoder pass_format='" << (forceTranscoding ? std::string("none") : GetCodecName())
          << "' pass_width='" << m_width << "' pass_height='" << m_height << "'"
          << " removable_masks_lifted='" << (removableMasksLifted ? "true" : "false") << "'>" << m_configuration
          << "</conditional_video_decoder></image_filled_resize></jpeg_encoder>" << ChainEnd;
    return chain.str();
}

bool CmVideoTrack::OpenTranscodingSource(ImPlaybackSourceToolkit** toolkit, ImData** first, bool forceTranscoding,
                                         bool removableMasksLifted)
{
    // Both pointers stay untouched here.
    if (m_configuration.empty())
        return false;
    return m_consumer->OpenSource(TranscodingChain(forceTranscoding, removableMasksLifted), toolkit, first, false);
}

void CmVideoTrack::WriteTrackEntries(CmMatroskaEmitter& emitter, uint64_t& number) const
{
    if (!m_strategy || m_configuration.empty())
        return;
    // Starting from 1, a recording in another codec than JPEG takes 1 and 2 and leaves `number` at
    // 3; a JPEG one leaves it at 2. The first entry has to be number 1, since the overlay below
    // names track 1 and the strategies convert on that track.
    WriteTrackEntry(emitter, number++, false);
    if (GetCodecName() != "jpeg")
        WriteTrackEntry(emitter, number++, true);
}

void CmVideoTrack::WriteTrackEntry(CmMatroskaEmitter& emitter, uint64_t number, bool transcodedTrack) const
{
    emitter.StartTrackEntry();
    emitter.WriteTrackNumber(number);
    emitter.WriteTrackUID(transcodedTrack ? "track-2" : "track-1");
    emitter.WriteTrackType(1);
    emitter.WriteFlagLacing(0);
    if (transcodedTrack)
    {
        emitter.WriteCodecID("V_MJPEG");
        emitter.WriteTrackOverlay(1);
    }
    else
    {
        emitter.WriteMinCache(1);
        emitter.WriteCodecID(m_strategy->GetCodecId());
        if (!m_strategy->GetCodecPrivate().empty())
            emitter.WriteCodecPrivate(std::vector<uint8_t>(m_strategy->GetCodecPrivate()));
    }
    emitter.StartVideo();
    emitter.WritePixelWidth(m_width);
    emitter.WritePixelHeight(m_height);
    emitter.WriteDisplayWidth(static_cast<uint64_t>(static_cast<double>(m_width) * m_pixelAspectRatio + 0.5));
    emitter.WriteDisplayHeight(m_height);
    // Unit 3 makes the display size an aspect ratio rather than a number of pixels.
    emitter.WriteDisplayUnit(3);
    // Closes the video element; the next call closes the track entry.
    emitter.EndElement();
    emitter.EndElement();
}

void CmVideoTrack::WriteFrame(CmMatroskaEmitter& emitter, const ImMediaData* frame, uint64_t trackNumber,
                              int64_t timeOffset, bool keyFrame) const
{
    if (m_strategy)
        m_strategy->WriteFrame(emitter, frame, trackNumber, timeOffset, keyFrame);
}

std::string CmVideoTrack::GetCodecName() const
{
    return m_strategy ? m_strategy->GetCodecName() : std::string();
}
} // namespace NmToolkit
