/*
 * Turns coded video packets into motion decisions. CheckMotionLevel filters a packet by codec, key
 * frame and interval and feeds it to m_decoder, whose pictures come back through OnImage. There
 * each picture is held against m_previous, and a pair far enough apart goes to Analyse, which runs
 * the region detections, queues the grids and draws the mask. A second, full-size colour decoder
 * serves only callers who ask for colour images. m_outstandingPackets ties both ends together:
 * Feed adds a packet's time, TakeOutstanding removes it when the picture comes.
 */
#include "MediaProcessing/Utilities/MotionDetection/StreamMotionDetection.h"

#include "MediaProcessing/Image/ImageCrop.h"
#include "MediaProcessing/Image/ImageDeinterlace.h"
#include "MediaProcessing/Utilities/MotionDetection/DataCompressor.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionHistogramGrid.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionLevelGrid.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionSensitivityThreshold.h"
#include "MediaProcessing/Utilities/MotionDetection/RegionMotionDetection.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoSizeKeyFrameAnalysisTraits.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"

#include <algorithm>

namespace NmMediaProcessing
{
namespace
{
enum EmDecodingMode : uint32_t
{
    AllFrames = 0,
    ReferenceFrames = 1,
    KeyFrames = 2,
};

// Only the scopes that need handling of their own are named. The scopes 0 to 2 have the same
// numbers as the decoding modes, so SetParameters can store them as the mode directly.
enum EmScope : uint32_t
{
    ScopeKeyFrames = 2,
    ScopeLowDelay = 3,
    ScopeAutomatic = 4,
};

constexpr uint32_t AutomaticResolution = 9;
constexpr int64_t TicksPerMillisecond = NmTimeStamp::CmTimeSpan::TicksPerMillisecond;

// The settings of a decoder for one packet on demand.
SmVideoDecoderSettings OnDemandSettings(uint32_t implementation)
{
    SmVideoDecoderSettings settings;
    settings.m_decodingMode = KeyFrames;
    settings.m_lowLatency = true;
    settings.m_decoderImplementation = implementation;
    settings.m_flag3 = true;
    return settings;
}

// Flush is needed because a decoder may hold the picture back until more packets come, and here
// none will. If no picture comes, the result is the empty image the decoder started with.
CmImage DecodeAlone(const NmGenericByteData::CmGenericByteData& packet, uint32_t implementation)
{
    CmStreamMotionDetection::CmLastImageDecoder decoder(OnDemandSettings(implementation));
    decoder.Decode(packet);
    decoder.Flush();
    return decoder.m_lastImage;
}

// The oldest queued grid replaces (and deletes) the caller's; null from an empty queue.
template <class Grid> void TakeOldest(std::list<std::unique_ptr<Grid>>& queue, Grid*& grid)
{
    // The caller must pass null or a grid it owns. Calling again with the same pointer frees the
    // grid taken before, so a loop that runs until null leaves nothing to delete.
    delete grid;
    grid = nullptr;
    if (queue.empty())
        return;
    grid = queue.front().release();
    queue.pop_front();
}

// Leaves the size out on purpose: OnImage compares it first, since a change of size must also
// trigger a new measurement of the resolution.
bool SameLayout(const CmImage& a, const CmImage& b)
{
    const CmStandardImageAttributes& x = a.GetAttributes();
    const CmStandardImageAttributes& y = b.GetAttributes();
    return a.GetColorFormat() == b.GetColorFormat() && x.m_subColorFormat == y.m_subColorFormat &&
           x.m_orientation.m_quarterTurns == y.m_orientation.m_quarterTurns &&
           x.m_orientation.m_flipped == y.m_orientation.m_flipped &&
           x.m_orientation.m_mirrored == y.m_orientation.m_mirrored;
}
} // namespace

CmStreamMotionDetection::CmLastImageDecoder::CmLastImageDecoder()
{
    SetConsumer(this);
}

CmStreamMotionDetection::CmLastImageDecoder::CmLastImageDecoder(const SmVideoDecoderSettings& settings)
    : CmSequentialVideoDecoder(settings)
{
    SetConsumer(this);
}

void CmStreamMotionDetection::CmLastImageDecoder::OnImage(CmImage& image)
{
    // Each picture overwrites the one before, so m_lastImage is the newest picture delivered.
    CmImageDeinterlace(true).Execute(image, m_lastImage);
}

// Keeps a reference, so the packet must outlive the object. Analyse passes a temporary that exists
// only during the region's CheckMotionLevel call.
CmStreamMotionDetection::CmDecodingMotionSourceInformation::CmDecodingMotionSourceInformation(
    const NmGenericByteData::CmGenericByteData& packet, uint32_t implementation)
    : m_packet(packet)
    , m_implementation(implementation)
{
}

NmTimeStamp::CmTimeStamp CmStreamMotionDetection::CmDecodingMotionSourceInformation::GetTimeStamp() const
{
    const NmTimeStamp::CmTimeStamp none;
    return NmGenericByteData::CmRawVideoByteDataAccess(m_packet, false, &none).m_timeStamp;
}

CmImage CmStreamMotionDetection::CmDecodingMotionSourceInformation::GetImage() const
{
    // Nothing is cached: each call builds a decoder and decodes the packet again.
    return DecodeAlone(m_packet, m_implementation);
}

CmStreamMotionDetection::CmStreamMotionDetection()
    : m_decoder(std::make_unique<CmSequentialVideoDecoder>())
    , m_compressor(std::make_shared<CmDataCompressor>())
{
    // The consumer is set before SetParameters, which needs an existing decoder to configure and
    // reset.
    m_decoder->SetConsumer(this);
    SetParameters(m_parameters);
}

CmStreamMotionDetection::~CmStreamMotionDetection()
{
    // Members are destroyed in reverse order of declaration, so m_decoder would outlive m_previous
    // and the grid queues. Resetting here happens while everything OnImage touches still exists.
    Reset();
}

void CmStreamMotionDetection::AddRegionMotionDetection(const CmRegionMotionDetection& detection)
{
    // Stores a clone, so later changes to the caller's object have no effect here.
    m_regions.emplace_back(detection.Clone());
}

void CmStreamMotionDetection::SetNoiseSensitivity(double sensitivity)
{
    // Reaches only the regions added so far; one added later keeps its own sensitivity. With
    // m_automaticSensitivity on, Analyse overwrites the value for each pair.
    for (const auto& region : m_regions)
        region->SetNoiseSensitivity(sensitivity);
}

uint32_t CmStreamMotionDetection::ImplementationOf(uint32_t decoderChoice)
{
    return decoderChoice >= 1 && decoderChoice <= 3 ? decoderChoice : 7;
}

uint32_t CmStreamMotionDetection::AutomaticDivisor(uint64_t width, uint64_t height)
{
    // The integer divisions come first, so m is a whole number and the limits mean below 2, 4 and
    // 8. A smaller side under 100 gives 1, under 200 gives 2, under 400 gives 4, otherwise 8. For
    // 320 x 240, min(6, 4) = 4 gives divisor 4.
    const double m = static_cast<double>(std::min(width / 50, height / 50));
    if (m < 1.99)
        return 1;
    if (m < 3.99)
        return 2;
    if (m < 7.99)
        return 4;
    return 8;
}

void CmStreamMotionDetection::SetParameters(const SmStreamMotionDetectionParameters& parameters)
{
    m_parameters = parameters;
    SmVideoDecoderSettings settings;
    settings.m_lowLatency = parameters.m_forceLowDelayDecoding;
    settings.m_decoderImplementation = ImplementationOf(parameters.m_decoderChoice);
    settings.m_flag3 = true;
    const int64_t interval = parameters.m_minimumInterval.GetTicks();
    switch (parameters.m_detectionScope)
    {
    case ScopeAutomatic:
        // The longer the interval, the fewer pictures are needed: 200 ms decodes all frames, 250
        // ms reference frames, 1000 ms key frames. Playing backwards also means key frames, since
        // the other frames depend on ones decoded before them.
        if (interval < 0 || interval > 700 * TicksPerMillisecond)
        {
            settings.m_decodingMode = KeyFrames;
            settings.m_lowLatency = true;
        }
        else
            settings.m_decodingMode = interval <= 200 * TicksPerMillisecond ? AllFrames : ReferenceFrames;
        break;
    case ScopeLowDelay:
        settings.m_decodingMode = AllFrames;
        settings.m_lowLatency = true;
        break;
    default:
        if (interval < 0 && parameters.m_detectionScope != ScopeKeyFrames)
            throw NmError::CmIntegrityError(
                QM_LOCATION, "Reverse motion detection can only be performed in key frame only scope", 3);
        settings.m_decodingMode = parameters.m_detectionScope;
        if (settings.m_decodingMode == KeyFrames)
            settings.m_lowLatency = true;
    }
    // The colour decoder gets the settings before divisor and grayscale are filled in, so it
    // shares the decoding mode but not the reduction.
    m_lastImageDecoder.SetSettings(settings);
    // The value 9 is a marker and no divisor; full size applies until CheckResolution has measured
    // a key frame.
    settings.m_scaleDivisor =
        parameters.m_detectionResolution == AutomaticResolution ? 1 : parameters.m_detectionResolution;
    settings.m_grayscale = true;
    m_decoder->SetSettings(settings);
    // Any change of parameters therefore discards queued grids and the comparison image, and
    // analysis resumes at the next key frame.
    Reset();
}

bool CmStreamMotionDetection::IntervalPassed(const NmTimeStamp::CmTimeStamp& earlier,
                                             const NmTimeStamp::CmTimeStamp& later) const
{
    // The limit itself counts as passed. With 250 ms and an earlier time of 1000 ms, 1250 passes
    // and 1240 does not; with -1000 ms and 5000 ms, 4000 passes and 4040 does not.
    const NmTimeStamp::CmTimeStamp target = earlier + m_parameters.m_minimumInterval;
    return m_parameters.m_minimumInterval.GetTicks() >= 0 ? later >= target : later <= target;
}

bool CmStreamMotionDetection::KeyFramesOnly()
{
    // Asks the decoder's settings and not the scope, because the automatic scope may also have
    // chosen key frames.
    return m_decoder->GetSettings().m_decodingMode == KeyFrames;
}

void CmStreamMotionDetection::CheckMotionLevel(const NmGenericByteData::CmGenericByteData& packet)
{
    // Cleared first so that pictures flushed out by a codec change below are not matched with an
    // older packet; Analyse tests for null.
    m_currentPacket.reset();
    const NmTimeStamp::CmTimeStamp none;
    const NmGenericByteData::CmRawVideoByteDataAccess video(packet, false, &none);
    if (video.m_payload == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid byte data passed to motion detection", 2);
    // A codec of 0 means no packet since the last reset. Flushing before the reset lets pictures
    // still held by the old decoder be analysed.
    if (m_codec != 0 && video.m_codec != m_codec)
    {
        m_decoder->Flush();
        m_decoder->Reset();
        m_lastImageDecoder.Flush();
        m_lastImageDecoder.Reset();
        m_lastImageDecoder.m_lastImage.Clear();
        m_codec = 0;
        m_waitingForKeyFrame = true;
    }
    m_codec = video.m_codec;
    m_currentPacket = std::make_unique<NmGenericByteData::CmGenericByteData>(packet);
    const bool key = video.m_keyFrame;

    // A key frame too close to the last compared key frame is dropped before any decoding. Playing
    // forwards, one with an earlier time is a jump back: m_previous is cleared, so the packet is
    // fed and starts a new comparison.
    if (key && m_previous.IsValid() && m_previous.GetAttributes().m_keyFrame &&
        !IntervalPassed(m_previous.GetAttributes().m_timeStamp, video.m_timeStamp))
    {
        if (m_previous.GetAttributes().m_timeStamp > video.m_timeStamp)
            m_previous.Clear();
        else
        {
            // The rest of the group builds on the dropped key frame, so it has to be skipped as
            // well.
            m_waitingForKeyFrame = true;
            return;
        }
    }
    if (key)
        m_waitingForKeyFrame = false;
    else if (m_waitingForKeyFrame || KeyFramesOnly())
        return;

    // Must run before the packet is fed, so that this key frame is already decoded at the chosen
    // size.
    if (m_resolutionPending && key && m_parameters.m_detectionResolution == AutomaticResolution)
        CheckResolution(packet);
    if (m_parameters.m_provideFullColorImage)
    {
        // With key frames only, keeping the coded packet is enough, and GetLastImage decodes it on
        // demand. In the other modes each packet must pass through the decoder, because later ones
        // refer to it.
        if (KeyFramesOnly())
            m_storedKeyFrame = packet;
        else
            m_lastImageDecoder.Decode(packet);
    }
    Feed(packet, key, video.m_timeStamp);
    // Counting starts at the first key frame. The next key frame is counted before the group is
    // closed, so a group of 25 packets gives 26.
    if (m_packetsInCurrentGop != 0)
        ++m_packetsInCurrentGop;
    if (!key)
        return;
    if (m_packetsInPreviousGop != 0 && m_outstandingPackets.size() > m_packetsInPreviousGop)
    {
        // The decoder has fallen more than a group behind: start it afresh at this key frame.
        m_decoder = std::make_unique<CmSequentialVideoDecoder>();
        m_decoder->SetConsumer(this);
        // The new decoder will never answer packets given to the old one, so their times and
        // counts must go.
        m_packetsInCurrentGop = m_packetsInPreviousGop = 0;
        m_outstandingPackets.clear();
        SetParameters(m_parameters);
        // SetParameters ended in a reset that cleared the codec, the current packet and the key
        // frame state. They are restored so that this key frame can be fed again and its followers
        // are accepted.
        m_codec = video.m_codec;
        m_currentPacket = std::make_unique<NmGenericByteData::CmGenericByteData>(packet);
        Feed(packet, key, video.m_timeStamp);
        m_waitingForKeyFrame = false;
    }
    // After a fresh start the current count is 0, which switches the lag test off until a whole
    // group has been counted again.
    m_packetsInPreviousGop = m_packetsInCurrentGop;
    m_packetsInCurrentGop = 1;
}

void CmStreamMotionDetection::Feed(const NmGenericByteData::CmGenericByteData& packet, bool key,
                                   const NmTimeStamp::CmTimeStamp& time)
{
    // Recorded before decoding, because Decode may deliver the picture at once and OnImage throws
    // when nothing is outstanding.
    m_outstandingPackets.push_back(time);
    m_decoder->Decode(packet);
    // Forces the picture out during this call, while m_currentPacket is still the packet it came
    // from.
    if (key && KeyFramesOnly())
        m_decoder->Flush();
}

void CmStreamMotionDetection::TakeOutstanding(const NmTimeStamp::CmTimeStamp& time)
{
    // Expects a queue that is not empty, which OnImage has checked. In reference mode, with 1, 2
    // and 6 queued, picture 6 removes all three. A time that is not found takes the oldest entry,
    // so each picture still answers one packet.
    const auto own = std::find(m_outstandingPackets.begin(), m_outstandingPackets.end(), time);
    if (own == m_outstandingPackets.end())
        m_outstandingPackets.pop_front();
    else if (m_decoder->GetSettings().m_decodingMode == ReferenceFrames)
        // B pictures give no image in this mode, and the pictures that do come out in the order
        // fed: the B packets fed before this one will never be answered, and counted as
        // outstanding they would make the decoder seem a group behind.
        m_outstandingPackets.erase(m_outstandingPackets.begin(), own + 1);
    else
        m_outstandingPackets.erase(own);
}

void CmStreamMotionDetection::CheckResolution(const NmGenericByteData::CmGenericByteData& packet)
{
    CmVideoSizeKeyFrameAnalyzer analyzer;
    SmResolution size;
    // On failure m_resolutionPending stays set, and the next key frame is tried.
    if (!analyzer.Analyze(packet, size) || size.m_width == 0 || size.m_height == 0)
        return;
    m_resolutionPending = false;
    const uint32_t divisor = AutomaticDivisor(size.m_width, size.m_height);
    if (divisor == m_decoder->GetSettings().ScaleDivisor())
        return;
    SmVideoDecoderSettings settings = m_decoder->GetSettings();
    settings.m_scaleDivisor = divisor;
    settings.m_decoderImplementation = ImplementationOf(m_parameters.m_decoderChoice);
    m_decoder->SetSettings(settings);
}

void CmStreamMotionDetection::CheckMotionLevelAndGetMask(CmImage& mask,
                                                         const NmGenericByteData::CmGenericByteData& packet,
                                                         uint32_t flags)
{
    // Shifts the flags 0 to 3 to 1 to 4, so that 0 can mean that no mask is wanted; Analyse
    // subtracts the 1 again.
    m_overlayMode = (flags & 3) + 1;
    CheckMotionLevel(packet);
    mask = m_mask;
    // Cleared so that a later call without an analysed pair returns an empty mask and not this
    // one.
    m_mask.Clear();
    m_overlayMode = 0;
}

void CmStreamMotionDetection::OnImage(CmImage& image)
{
    if (m_outstandingPackets.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "OnImage called when there are no outstanding frames in decoder.",
                                        1);
    CmStandardImageAttributes& attributes = image.GetAttributes();
    // Done before the test for invalid pictures, since those answer their packet too and must not
    // count as a backlog.
    TakeOutstanding(attributes.m_timeStamp);
    if (attributes.m_invalid)
        return;
    if ((attributes.m_interlacing == TwoFieldsSeparateTopFirst ||
         attributes.m_interlacing == TwoFieldsSeparateBottomFirst) &&
        image.GetHeight() > 1)
    {
        // Both fields lie one above the other, so the upper half is one complete field: 720 x 576
        // becomes 720 x 288. The aspect factor is halved along with the height.
        CmImageCrop(0, 0, image.GetWidth(), image.GetHeight() / 2).Execute(image);
        image.GetAttributes().m_pixelAspectFactor1 *= 0.5;
    }
    image.GetAttributes().m_interlacing = Progressive;

    if (!m_previous.IsValid())
    {
        m_previous = image;
        return;
    }
    if (m_previous.GetWidth() != image.GetWidth() || m_previous.GetHeight() != image.GetHeight())
    {
        // The stream's size may have changed, so the next key frame is measured again. Pictures of
        // different sizes cannot be compared, hence the new start from this one.
        m_resolutionPending = true;
        m_previous = image;
        return;
    }
    if (!SameLayout(m_previous, image))
    {
        m_previous = image;
        return;
    }
    // m_previous stays in place, so the distance adds up: at 100 ms with pictures 40 ms apart,
    // those at 40 and 80 are passed over and the one at 120 is compared with 0.
    if (!IntervalPassed(m_previous.GetAttributes().m_timeStamp, image.GetAttributes().m_timeStamp))
        return;
    Analyse(image);
    m_previous = image;
}

void CmStreamMotionDetection::Analyse(const CmImage& current)
{
    double automatic = 0;
    // Computed once per pair and shared by the regions and the level grid, each of which has its
    // own switch.
    if (m_parameters.m_automaticSensitivity || m_parameters.m_automaticLevelGridSensitivity)
    {
        CmMotionSensitivityThreshold::GetMotionSensitivityThreshold(m_previous, current, automatic);
        if (m_parameters.m_automaticSensitivity)
            SetNoiseSensitivity(automatic);
    }
    const uint32_t implementation = ImplementationOf(m_parameters.m_decoderChoice);
    for (const auto& region : m_regions)
    {
        // With key frames only, the check gets the packet itself and pays for a colour decode only
        // if it asks for the image. Otherwise the colour decoder has been running alongside and
        // its newest picture is used.
        if (m_parameters.m_provideFullColorImage && KeyFramesOnly() && m_currentPacket != nullptr)
            region->CheckMotionLevel(region->Detect(m_previous, current),
                                     CmDecodingMotionSourceInformation(*m_currentPacket, implementation));
        else if (m_parameters.m_provideFullColorImage)
            region->CheckMotionLevel(region->Detect(m_previous, current),
                                     CmBasicMotionSourceInformation(m_lastImageDecoder.m_lastImage));
        else
            region->CheckMotion(m_previous, current);
    }
    const SmStreamMotionDetectionParameters& p = m_parameters;
    // A zero in either dimension turns the grid off; the same holds for the level grid below.
    if (p.m_histogramGridColumns != 0 && p.m_histogramGridRows != 0)
    {
        auto grid = std::make_unique<CmMotionHistogramGrid>();
        grid->Update(m_previous, current, p.m_histogramGridColumns, p.m_histogramGridRows);
        m_histogramGrids.push_back(std::move(grid));
    }
    if (p.m_levelGridColumns != 0 && p.m_levelGridRows != 0)
    {
        auto grid = std::make_unique<CmMotionLevelGrid>(m_compressor);
        grid->Update(m_previous, current, p.m_levelGridColumns, p.m_levelGridRows,
                     p.m_automaticLevelGridSensitivity ? automatic : p.m_levelGridSensitivity);
        m_levelGrids.push_back(std::move(grid));
    }
    if (m_overlayMode >= 1 && m_overlayMode <= 4)
    {
        std::vector<const CmRegionMotionDetection*> sets;
        for (const auto& region : m_regions)
            sets.push_back(region.get());
        // All regions go into one call and share one mask. The raw pointers are borrowed for that
        // call only.
        CmRegionMotionDetection::UpdateMotionMaskOfSets(sets, m_previous, current, m_mask, m_overlayMode - 1);
    }
}

void CmStreamMotionDetection::GetLastImage(CmImage& image)
{
    if (!m_parameters.m_provideFullColorImage)
    {
        // This is the comparison image, so it has the reduced size and is empty before the first
        // picture.
        image = m_previous;
        return;
    }
    // Each call decodes the stored key frame anew.
    if (!m_storedKeyFrame.IsEmpty() && KeyFramesOnly())
        image = DecodeAlone(m_storedKeyFrame, ImplementationOf(m_parameters.m_decoderChoice));
    else
        image = m_lastImageDecoder.m_lastImage;
}

void CmStreamMotionDetection::TakeMotionLevelGrid(CmMotionLevelGrid*& grid)
{
    TakeOldest(m_levelGrids, grid);
}

void CmStreamMotionDetection::TakeMotionHistogramGrid(CmMotionHistogramGrid*& grid)
{
    TakeOldest(m_histogramGrids, grid);
}

uint32_t CmStreamMotionDetection::GetDecoderImplementation()
{
    return m_decoder->GetDecoderImplementation();
}

void CmStreamMotionDetection::Reset()
{
    m_decoder->Reset();
    m_lastImageDecoder.m_lastImage.Clear();
    m_lastImageDecoder.Reset();
    m_currentPacket.reset();
    m_codec = 0;
    // Packets are ignored until a key frame arrives, as the decoder has lost its reference
    // pictures.
    m_waitingForKeyFrame = true;
    for (const auto& region : m_regions)
        region->Reset();
    m_previous.Clear();
    m_mask.Clear();
    m_overlayMode = 0;
    m_storedKeyFrame.Clear();
    // The decoder keeps its current divisor; under automatic resolution the next key frame decides
    // whether it still fits.
    m_resolutionPending = true;
    m_histogramGrids.clear();
    m_levelGrids.clear();
}
} // namespace NmMediaProcessing
