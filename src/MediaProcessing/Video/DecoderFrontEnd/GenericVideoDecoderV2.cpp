/*
 * Turns packets into pictures through a queue. Decode hands out a queued picture if there is one;
 * otherwise PrepareNextFrameIntoBuffer drains the stream or decodes the packet, and Decode then
 * takes the oldest result. Every picture enters the queue through AcceptPicture, which looks up by
 * frame id the record that DecodePacket stored in m_frames before decoding. Queue, stream and
 * records belong together, which is why Reset clears all three.
 */
#include "MediaProcessing/Video/DecoderFrontEnd/GenericVideoDecoderV2.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageAttributes.h"
#include "MediaProcessing/Image/ImageRotate90Right.h"
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/DxSurface/ImageDxSurface.h"
#include "MediaProcessing/Video/Transformation/DxNormalTransformers.h"
#include "MediaProcessing/Video/VideoLoadBalancer/VideoLoadBalancerInstance.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t KeyFramesOnly = 2;
} // namespace

std::unique_ptr<CmGenericVideoDecoderV2> CmGenericVideoDecoderV2::Create()
{
    return std::make_unique<CmGenericVideoDecoderV2>(GetInstance());
}

std::unique_ptr<CmGenericVideoDecoderV2> CmGenericVideoDecoderV2::Create(const SmVideoDecoderSettings& settings)
{
    auto decoder = Create();
    decoder->SetSettings(settings);
    return decoder;
}

CmGenericVideoDecoderV2::CmGenericVideoDecoderV2(std::shared_ptr<ImVideoLoadBalancer> balancer)
    : m_stream(std::move(balancer))
{
    // Reset is virtual, but during construction this class's own version runs, whatever derives
    // from it.
    Reset();
}

// Defined here because the header only declares CmDxNormalTransformers, and the unique_ptr needs
// the complete type to delete it.
CmGenericVideoDecoderV2::~CmGenericVideoDecoderV2() = default;

// The queue must not be empty; both callers check that first.
std::shared_ptr<CmDxSurface> CmGenericVideoDecoderV2::TakeReady()
{
    std::shared_ptr<CmDxSurface> oldest = std::move(m_ready.front());
    m_ready.pop_front();
    return oldest;
}

bool CmGenericVideoDecoderV2::Decode(const NmGenericByteData::CmGenericByteData& data,
                                     std::shared_ptr<CmDxSurface>& surface, bool& callAgain, bool& pictureProduced)
{
    // The packet passed along with a queued picture is not looked at. callAgain is set so that the
    // caller offers the same packet again.
    if (!m_ready.empty())
    {
        surface = TakeReady();
        pictureProduced = callAgain = true;
        return true;
    }
    callAgain = pictureProduced = false;
    SmVideoDecodingResult result;
    const bool decoded = PrepareNextFrameIntoBuffer(data, result);
    // Copied before the failure check, so that a failed call reports it too. Pictures queued by a
    // failed call stay in m_ready and come out of the next one.
    callAgain = result.m_callAgain;
    if (!decoded)
        return false;
    if (!m_ready.empty())
    {
        surface = TakeReady();
        pictureProduced = true;
    }
    return true;
}

bool CmGenericVideoDecoderV2::Decode(const NmGenericByteData::CmGenericByteData& data, CmImage& image, bool& callAgain,
                                     bool& pictureProduced)
{
    std::shared_ptr<CmDxSurface> surface;
    const bool decoded = Decode(data, surface, callAgain, pictureProduced);
    // A null surface is never queued, so a produced picture can be dereferenced. Without one the
    // caller's image is left as it was.
    if (pictureProduced)
        image = surface->CopyToImage(true);
    return decoded;
}

void CmGenericVideoDecoderV2::Reset()
{
    m_frames.Clear();
    m_ready.clear();
    m_stream.Reset();
}

const SmVideoDecoderSettings& CmGenericVideoDecoderV2::GetSettings()
{
    return m_stream.GetSettings();
}

void CmGenericVideoDecoderV2::SetSettings(const SmVideoDecoderSettings& settings)
{
    m_stream.SetSettings(settings);
}

uint32_t CmGenericVideoDecoderV2::GetCodec()
{
    return m_stream.GetCodec();
}

uint32_t CmGenericVideoDecoderV2::GetDecoderImplementation()
{
    return m_stream.GetDecoderImplementation();
}

bool CmGenericVideoDecoderV2::IsNvidiaDecoder()
{
    return m_stream.HasDecoder() && m_stream.DecoderQuery();
}

void CmGenericVideoDecoderV2::GetAdapterInformation(std::string& name, std::string& deviceId)
{
    m_stream.GetAdapterInfo(name, deviceId);
}

void CmGenericVideoDecoderV2::SetGpuOutput(bool gpuOutput)
{
    // The settings are changed in a copy and set as a whole, so the other fields keep their
    // values.
    SmVideoDecoderSettings settings = GetSettings();
    settings.m_gpuOutput = gpuOutput;
    SetSettings(settings);
}

void CmGenericVideoDecoderV2::SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp& time)
{
    // Without a decoder the call does nothing, and the time is not kept here for a later one.
    if (m_stream.HasDecoder())
        m_stream.SetDecoderMinimumOutputTime(time);
}

bool CmGenericVideoDecoderV2::PrepareNextFrameIntoBuffer(const NmGenericByteData::CmGenericByteData& data,
                                                         SmVideoDecodingResult& result)
{
    if (data.GetBuffer() == nullptr)
        return DrainOne(result);
    const NmGenericByteData::CmRawVideoByteDataAccess access(data, false);
    if (access.m_payload == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid source data for decoding", 2);
    // Codec 0 means that the stream has none yet, so a first packet skips the drain.
    if (m_stream.GetCodec() != 0 && access.m_codec != m_stream.GetCodec())
    {
        // What the old decoder still holds comes first, one picture per call; the new packet is
        // decoded once nothing is left.
        std::shared_ptr<CmDxSurface> surface;
        if (m_stream.DecodePending(surface, result, access.m_keyFrame) && result.m_pictureProduced)
        {
            if (surface)
                AcceptPicture(std::move(surface), result.m_frameId);
            return true;
        }
        // What the last, fruitless drain reported must not be taken for the new packet's result.
        result = SmVideoDecodingResult();
    }
    if (!DecodePacket(access, result))
        return false;
    if (result.m_pictureProduced && result.m_callAgain && m_stream.GetSettings().m_decodingMode == KeyFramesOnly)
    {
        // Nothing after the key frame's picture is waited for.
        m_stream.Reset();
        // Pictures already accepted are in m_ready and survive this; only the records of frames
        // still inside the decoder go.
        m_frames.Clear();
    }
    return true;
}

bool CmGenericVideoDecoderV2::DecodePacket(const NmGenericByteData::CmRawVideoByteDataAccess& access,
                                           SmVideoDecodingResult& result)
{
    SmFrameInfo frame;
    // The record has to exist before the stream decodes, as a decoder without delay returns this
    // frame's picture from that very call.
    frame.m_frameId = static_cast<uint32_t>(m_frames.AddFrame(access));
    frame.m_timeStamp = access.m_timeStamp;
    frame.m_keyFrame = access.m_keyFrame;
    CmLoadBalancedStream::Surfaces surfaces;
    CmLoadBalancedStream::Results results;
    const bool decoded = m_stream.Decode(access, frame, surfaces, results);
    if (!surfaces.empty() && !results.empty())
    {
        // Surfaces and results are paired by index. The last result stands for the whole call, so
        // its m_callAgain is what the caller sees; with no pictures, result stays as it was passed
        // in.
        for (size_t i = 0; i < surfaces.size() && i < results.size(); ++i)
            AcceptPicture(surfaces[i], results[i].m_frameId);
        result = results.back();
    }
    return decoded;
}

bool CmGenericVideoDecoderV2::DrainOne(SmVideoDecodingResult& result)
{
    std::shared_ptr<CmDxSurface> surface;
    const bool drained = m_stream.DecodePending(surface, result, false);
    // A drain that succeeds without a picture is still a success: it means that nothing is left to
    // hand out now.
    if (drained && surface && result.m_pictureProduced)
    {
        AcceptPicture(std::move(surface), result.m_frameId);
        return true;
    }
    // Without a decoder there is nothing to drain.
    return !m_stream.HasDecoder() || drained;
}

void CmGenericVideoDecoderV2::AcceptPicture(std::shared_ptr<CmDxSurface> surface, uint32_t frameId)
{
    if (!surface)
        return;
    // The surface's own values go in first and act as the fallback: when no record has the frame
    // id, they are what gets written back, with the flag added.
    CmStandardImageAttributes attributes;
    attributes.m_keyFrame = surface->IsKeyFrame();
    attributes.m_interlacing = static_cast<interlacing_t>(surface->Interlacing());
    attributes.m_orientation = surface->Orientation();
    attributes.m_pixelAspectFactor1 = surface->FirstScaleFactor();
    attributes.m_pixelAspectFactor2 = surface->SecondScaleFactor();
    attributes.m_subColorFormat = static_cast<color_subformat_t>(surface->SubColorFormat());
    attributes.m_timeStamp = surface->TimeStamp();
    attributes.m_invalid = surface->IsFlagged();
    if (!m_frames.TakeFrameInfo(static_cast<int32_t>(frameId), attributes))
        attributes.m_invalid = true;
    surface->SetTimeStamp(attributes.m_timeStamp);
    surface->SetFlagged(attributes.m_invalid);
    surface->SetOrientation(attributes.m_orientation);
    surface->SetInterlacing(attributes.m_interlacing);
    // Runs after the write-back because it reads orientation and interlacing from the surface.
    if (m_stream.GetSettings().m_grayscale)
        NormalizeOrientation(surface);
    m_ready.push_back(std::move(surface));
}

void CmGenericVideoDecoderV2::NormalizeOrientation(std::shared_ptr<CmDxSurface>& surface)
{
    const uint32_t turns = surface->Orientation().m_quarterTurns;
    // Remembered here because both ways of turning set the picture to progressive for a while and
    // must restore this value.
    const uint32_t interlacing = surface->Interlacing();
    // One or three quarter turns put the picture on its side, where the lines of a field would
    // become columns. Two turns keep rows as rows, and a progressive picture has no fields to
    // protect.
    if ((turns != 1 && turns != 3) || interlacing == 0)
        return;
    if (dynamic_cast<CmImageDxSurface*>(surface.get()) != nullptr)
    {
        CmImage image = surface->CopyToImage(true);
        // The rotation refuses interlaced images; the picture is interlaced again once upright.
        CmStandardImageAttributes attributes = image.GetAttributes();
        attributes.m_interlacing = Progressive;
        image.SetAttributes(attributes);
        CmImageRotate90Right rotation;
        rotation.Execute(image);
        attributes = image.GetAttributes();
        attributes.m_orientation.Normalize();
        attributes.m_interlacing = static_cast<interlacing_t>(interlacing);
        image.SetAttributes(attributes);
        surface->CopyFromImage(image);
        return;
    }
    // Marked as progressive while it is turned, so that the transformers do not blend its fields.
    surface->SetInterlacing(0);
    if (!m_transformers)
        m_transformers = std::make_unique<CmDxNormalTransformers>();
    const SmDxSurfaceSize size = surface->Size();
    m_transformers->SetTargetSize({static_cast<int32_t>(size.m_width), static_cast<int32_t>(size.m_height)});
    m_transformers->Transform(surface);
    surface->SetInterlacing(interlacing);
}
} // namespace NmMediaProcessing
