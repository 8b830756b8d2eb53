/*
 * Decodes MxPEG on the processor into a picture that lives on between calls. Bytes go from the
 * memory buffer through the parser to the frame receiver and the scan decoder, whose tiles the
 * image back end collects. A call stops after one completed frame; while input is pending, the
 * caller must pass the same buffer again. An exception leaves m_busy set, which makes Reset build
 * the pipeline anew.
 */
#include "MediaProcessing/Video/VideoCodecMxPEG/VideoDecoderMxPEG.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/Video/VideoCodecJPEG/ImageToPoolSurface.h"
#include "MediaProcessing/Video/VideoCodecMxPEG/MxPEGPipeline.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t ProcessorImplementation = 7;
// Reported by a successful call on real input that neither output nor skipped a frame.
constexpr uint32_t NoFrame = 0xFFFFFFFF;
// The end of an input holds no frame of its own.
constexpr int64_t Tail = 10;
} // namespace

CmVideoDecoderMxPEG::CmVideoDecoderMxPEG(const std::shared_ptr<CmDxSurfacePool>& pool,
                                         std::shared_ptr<ImVideoAdapterDecoderReportingInterface> reporting)
    : m_reporting(std::move(reporting))
    , m_pool(pool)
{
    // Checked before DecoderCreated: a constructor that throws runs no destructor, so the decoder
    // would stay counted.
    if (!m_pool)
        throw NmError::CmIntegrityError(QM_LOCATION, "Decoder must receive a valid surfacePool", 2);
    if (m_reporting)
        m_reporting->DecoderCreated();
}

CmVideoDecoderMxPEG::~CmVideoDecoderMxPEG()
{
    if (m_reporting)
        m_reporting->DecoderDestroyed();
}

void CmVideoDecoderMxPEG::CreatePipeline()
{
    // The parser goes first: it points at the others.
    m_parser.reset();
    m_scanDecoder = std::make_unique<mx::MxPEGScanDecoderIPP>();
    m_buffer = std::make_unique<mx::StreamMemoryBuffer>();
    m_frameReceiver = std::make_unique<mx::UndecodedMxPEGFrameReceiverWrapper>();
    m_backEnd = std::make_unique<CmMxPEGImageBackEnd>(m_frameReceiver.get());
    m_parser = std::make_unique<mx::MxPEGParser>();
    m_scanDecoder->setTileReceiver(m_backEnd.get());
    m_frameReceiver->setScanDecoder(m_scanDecoder.get());
    m_parser->setStreamSource(m_buffer.get());
    m_parser->setUndecodedFrameReceiver(m_frameReceiver.get());
    m_buffer->activate();
    m_parser->activate();
    // The new receiver and back end do not know the settings yet.
    ApplySettings();
}

void CmVideoDecoderMxPEG::ApplySettings()
{
    m_frameReceiver->setKeyFramesOnly(m_settings.m_decodingMode == 2);
    m_backEnd->SetGrayscale(m_settings.m_grayscale);
    m_backEnd->SetScaleDivisor(m_settings.m_scaleDivisor);
}

void CmVideoDecoderMxPEG::SetSettings(const SmVideoDecoderSettings& settings)
{
    m_settings = settings;
    // The parser is made last and dropped first, so when it exists the objects ApplySettings uses
    // do too. Otherwise CreatePipeline applies the stored settings.
    if (m_parser)
        ApplySettings();
}

bool CmVideoDecoderMxPEG::Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame,
                                 std::shared_ptr<CmDxSurface>& surface, SmVideoDecodingResult& result)
{
    CmImage image;
    const bool ok = Decode(data, size, frame, image, result);
    if (ok && result.m_pictureProduced)
        surface = ImageToPoolSurface(image, m_settings, *m_pool);
    return ok;
}

bool CmVideoDecoderMxPEG::Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, CmImage& image,
                                 SmVideoDecodingResult& result)
{
    result.Reset();
    // Null input abandons what was pending, so the next buffer is attached from its start.
    if (data == nullptr)
    {
        m_inputPending = false;
        result.m_decoderImplementation = ProcessorImplementation;
        return true;
    }
    if (size == 0 || size > 2147483647u)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid source data length for non-nullptr source data", 3);
    try
    {
        if (!m_parser)
            CreatePipeline();
        // Cleared on each return below but not when an exception escapes.
        m_busy = true;
        const int32_t length = static_cast<int32_t>(size);
        if (m_inputPending)
        {
            // Only the buffer already attached may continue. A refusal leaves m_inputPending set,
            // so the caller can still go on with the right buffer.
            if ((m_parsedCount >= length && !m_buffer->hasData()) || !m_buffer->holds(data, length))
            {
                m_busy = false;
                return false;
            }
        }
        else
        {
            m_buffer->reset();
            m_parsedCount = 0;
            m_buffer->attach(data, length);
        }

        bool output = false;
        bool skipped = false;
        bool keyFrame = false;
        int32_t width = 0;
        int32_t height = 0;
        // With 1000 bytes, parsing goes on at 989 parsed (11 left) and stops at 990 (10 left).
        while (length - m_parsedCount > Tail)
        {
            const int32_t taken = m_parser->processStreamBytes(length - m_parsedCount);
            if (taken <= 0)
            {
                // No progress at the end or on an error means a malformed input; otherwise the
                // call succeeds without a picture.
                if (m_parser->reachedEnd() || m_parser->errorState())
                {
                    m_busy = false;
                    return false;
                }
                break;
            }
            m_parsedCount += taken;
            if (!m_parser->frameCompleted())
            {
                if (m_parser->errorState())
                {
                    m_busy = false;
                    return false;
                }
                continue;
            }
            if (!m_frameReceiver->frameSize(width, height) || !m_frameReceiver->keyFrameProperty(keyFrame))
                break;
            // Frames before the first key frame update the picture but are not output.
            if (m_waitingForKeyFrame && !keyFrame)
                break;
            // The wait ends even if this key frame is itself skipped because output is off.
            m_waitingForKeyFrame = false;
            if ((m_settings.m_decodingMode == 2 && !keyFrame) || !m_settings.m_outputEnabled)
                skipped = true;
            else
                output = true;
            break;
        }
        // Of 1000 bytes, 600 parsed leaves input pending; 990 parsed does not, since 990 + 10 is
        // not below 1000.
        m_inputPending = length > Tail && m_parsedCount + Tail < length;

        if (output)
        {
            image = m_backEnd->GetImage();
            image.GetAttributes().m_keyFrame = keyFrame;
            image.GetAttributes().m_timeStamp = frame.m_timeStamp;
            // The display size is the frame's own, not the shrunk picture's: 1280 x 720 at divisor
            // 4 is a 320 x 180 picture still shown as 1280 x 720.
            image.SetDisplayWidth(static_cast<uint64_t>(width));
            image.SetDisplayHeight(static_cast<uint64_t>(height));
            result.m_frameId = frame.m_frameId;
            result.m_pictureProduced = true;
        }
        else
            result.m_frameId = skipped ? frame.m_frameId : NoFrame;
        result.m_callAgain = m_inputPending;
        m_busy = false;
        result.m_decoderImplementation = ProcessorImplementation;
        return true;
    }
    catch (const mx::mxmException& error)
    {
        // Only stream exceptions are translated; an integrity error from the back end passes
        // through unchanged.
        throw CmVideoProcessingError(QM_LOCATION, MxPEGMessage("Exception while decoding MxPEG data: ", error));
    }
}

void CmVideoDecoderMxPEG::Reset()
{
    // A pipeline that an exception interrupted is replaced, not just reset, because its objects
    // may have stopped halfway.
    if (m_busy || !m_parser)
    {
        try
        {
            CreatePipeline();
        }
        catch (const mx::mxmException& error)
        {
            throw NmError::CmIntegrityError(QM_LOCATION,
                                            MxPEGMessage("Exception while resetting MxPEG decoder: ", error), 1);
        }
    }
    m_busy = false;
    m_parser->reset();
    m_buffer->reset();
    m_inputPending = false;
    // Holds back output until a key frame arrives, as delta frames alone do not give a whole
    // picture.
    m_waitingForKeyFrame = true;
    m_parsedCount = 0;
}
} // namespace NmMediaProcessing
