/*
 * Puts a codec kit decoder behind the ImVideoDecoder interface. The surface overload of Decode
 * runs the image overload on a work image and copies the picture to a pooled surface. Failures,
 * pending resets and changed settings are only noted as flags, which the next Decode, or Reset,
 * acts on before it touches the kit. Of a partly taken input only a byte offset is kept, so while
 * m_callAgain is set the caller must pass the same buffer again from its start.
 */
#pragma once

#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoder.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/FitToBox.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/SpecialUMCVideoDecoderProcessing.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/UMCError.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/UMCVideoDataWrapper.h"
#include "Platform/CodecKit/VideoDecoderParams.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// A decoder over one kit decoder class: the kit objects are made on first use and rebuilt after
// a kit failure or a change of the settings they depend on; each Decode makes one kit call, whose
// picture lands in the caller's image through the picture wrapper and the post-processing stage.
// An input the kit takes in parts is given again (m_callAgain) and continues after the bytes
// taken; a null input drains. The third argument has no effect here.
template <class KitDecoder, class KitParams, int N> class CmVideoDecoderBaseUMC : public ImVideoDecoder
{
public:
    // Written to the wrapper as its tag before each kit call; if it is still there afterwards, no
    // frame was reported.
    static constexpr uint32_t NoFrame = 0xFFFFFFFF;
    // DXGI formats of the output surfaces.
    static constexpr uint32_t FormatR8 = 61;
    static constexpr uint32_t FormatB8G8R8A8 = 87;
    static constexpr uint32_t ShaderInputKind = 3;

    // Makes no kit objects, so a kit failure can first show in Decode, not here.
    explicit CmVideoDecoderBaseUMC(std::shared_ptr<CmDxSurfacePool> pool)
        : m_pool(std::move(pool))
    {
        if (!m_pool)
            throw NmError::CmIntegrityError(QM_LOCATION, "Decoder must receive a valid Surface Pool", 2);
        NmIPP::CmAutoInitializeIPP::EnsureInitialized();
    }
    ~CmVideoDecoderBaseUMC() override { ReleaseKitObjects(); }
    CmVideoDecoderBaseUMC(const CmVideoDecoderBaseUMC&) = delete;
    CmVideoDecoderBaseUMC& operator=(const CmVideoDecoderBaseUMC&) = delete;

    bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, std::shared_ptr<CmDxSurface>& surface,
                SmVideoDecodingResult& result) override
    {
        const bool ok = Decode(data, size, frame, m_workImage, result);
        // Decode may succeed without a picture, for example when the kit needs more data; surface
        // then stays as the caller passed it.
        if (ok && result.m_pictureProduced)
        {
            const uint32_t format = m_workImage.GetColorFormat() == Gray ? FormatR8 : FormatB8G8R8A8;
            int64_t width = static_cast<int64_t>(m_workImage.GetWidth());
            int64_t height = static_cast<int64_t>(m_workImage.GetHeight());
            // The size box is applied only on this path. The image overload knows just the scale
            // divisor, so the surface may be smaller than m_workImage.
            if (!m_settings.HasUnboundedSize())
            {
                const auto fitted = FitToBox(width, height, m_settings.m_maxWidth, m_settings.m_maxHeight);
                width = fitted.first;
                height = fitted.second;
            }
            surface = m_pool->GetSurface(static_cast<uint64_t>(width), static_cast<uint64_t>(height), format,
                                         m_workImage.GetAttributes().m_subColorFormat, ShaderInputKind);
            surface->CopyFromImage(m_workImage);
        }
        return ok;
    }

    bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, CmImage& image,
                SmVideoDecodingResult& result) override
    {
        result.Reset();
        // Comes before the pending reset because it clears that flag too: a rebuilt kit is reset
        // once by CreateKitObjects and not a second time here.
        if (m_settingsChanged || m_failed)
            ReleaseAndClearFlags();
        if (m_resetPending)
        {
            // The flags are cleared first since ResetKitDecoder may throw; it then sets m_failed,
            // and the next call rebuilds the kit.
            m_inputPending = false;
            m_consumedOffset = 0;
            m_resetPending = false;
            ResetKitDecoder();
        }
        if (!m_kitDecoder)
            CreateKitObjects();

        std::unique_ptr<UMC::MediaData> input;
        if (data != nullptr)
        {
            if (size == 0)
            {
                // The call fails, but the reset noted here makes the next one start without the
                // old stream state or a pending offset.
                m_resetPending = true;
                throw NmError::CmIntegrityError(QM_LOCATION, "Invalid source data length for non-nullptr source data",
                                                3);
            }
            input = std::make_unique<UMC::MediaData>();
            ThrowStatus(input->SetBufferPointer(const_cast<uint8_t*>(data), static_cast<size_t>(size)));
            ThrowStatus(input->SetDataSize(static_cast<size_t>(size)));
            input->SetFrameTag(frame.m_frameId);
            input->SetTime(static_cast<double>(frame.m_timeStamp.GetMilliseconds()) / 1000.0, 0.0);
        }
        // If the kit took 40 of 100 bytes last time, the same 100 bytes come in again and the
        // pointer moves 40 on, leaving 60. A drain with a non-zero offset has lost the rest of its
        // input and throws; with offset 0 it goes on.
        if (m_inputPending)
        {
            const size_t offset = static_cast<size_t>(m_consumedOffset);
            // Forgotten before a failure: the next input must not lose bytes to this one's offset.
            m_inputPending = false;
            m_consumedOffset = 0;
            if (input)
                ThrowStatus(input->MoveDataPointer(offset));
            else if (offset != 0)
                ThrowStatus(UMC::StsFailed);
        }

        image.ReleaseSharedData();
        CmImage backup;
        // An unsupported image is set aside and cleared for the kit call; without a new picture
        // the caller gets it back at the end.
        if (image.IsValid() && !IsSupportedImage(image))
        {
            backup = image;
            image.Clear();
        }
        if (image.IsValid() && image.GetAttributes().m_timeStamp.GetMilliseconds() < 0)
        {
            backup = image;
            image.GetAttributes().m_timeStamp = NmTimeStamp::CmTimeStamp(int64_t{0});
        }

        auto wrapper = std::make_unique<CmUMCVideoDataWrapper>(image);
        wrapper->SetCorrupted(0);
        wrapper->SetFrameTag(NoFrame);
        // Output switch and scale divisor are handed over on every call, which is why SetSettings
        // needs no rebuild for them.
        m_postProcessing->SetPassThrough(!m_settings.m_outputEnabled);
        m_postProcessing->SetScaleDivisor(m_settings.ScaleDivisor());

        // This status stands when the kit is not called, because three bytes or fewer are left;
        // such an input counts as taken and the call succeeds.
        UMC::Status status = UMC::StsNotEnoughData;
        size_t noted = 0;
        const size_t remaining = input ? input->GetDataSize() : 0;
        if (!input || remaining > 3)
        {
            noted = remaining;
            status = m_kitDecoder->GetFrame(input.get(), wrapper.get());
        }
        // A tail of up to three bytes is dropped: with 97 of 100 taken the input is finished, and
        // the caller is not asked to give it again.
        if (input && input->GetDataSize() <= 3)
            input->SetDataSize(0);

        bool ok = true;
        bool picture = false;
        switch (status)
        {
        case UMC::StsOk: picture = true; break;
        // Counts as a picture only if the tag was replaced and the image is valid; otherwise the
        // call fails, but with no reset noted.
        case 1:
            if (wrapper->GetFrameTag() == NoFrame || !image.IsValid())
                ok = false;
            else
                picture = true;
            break;
        case UMC::StsNotEnoughData: break;
        // A missing sync is no error once the input is used up or while draining. With 10 of 100
        // bytes taken the call returns false, and the other 90 stay pending.
        case UMC::StsSyncNotFound: ok = !input || input->GetDataSize() == 0; break;
        case UMC::StsInvalidStream:
        case UMC::StsUnsupported:
        case UMC::StsFailed:
            // These three keep the kit and reset it on the next call. The statuses under default
            // throw instead, and m_failed is set before the throw so that the next call rebuilds.
            m_resetPending = true;
            ok = false;
            break;
        default: m_failed = true; ThrowStatus(status, EmThrowOn::NonZero);
        }

        if (ok)
            result.m_frameId = wrapper->GetFrameTag();
        if (picture)
        {
            // With output disabled a decoded picture is not reported as produced, yet picture
            // stays true and keeps a drain going.
            result.m_pictureProduced = !m_postProcessing->IsPassThrough();
            if (result.m_pictureProduced)
            {
                CmStandardImageAttributes& attributes = image.GetAttributes();
                attributes.m_orientation = SmImageOrientation();
                attributes.m_reserved = false;
                const color_format_t format = image.GetColorFormat();
                // Fills in a colour matrix only where none is given and the format is gray or
                // planar YCbCr; a value already set is kept.
                if ((format == Gray || format == YCbCr420_Planar || format == YCbCr422_Planar ||
                     format == YCbCr444_Planar) &&
                    attributes.m_subColorFormat == NotApplicable)
                    attributes.m_subColorFormat = BT601;
            }
        }

        if (m_resetPending || m_failed)
        {
            m_inputPending = false;
            m_consumedOffset = 0;
        }
        else if (!input)
        {
            // A drain goes on while pictures or frame tags come out. The first empty answer ends
            // it and notes a reset, so the next input starts a new stream.
            result.m_callAgain = picture || result.m_frameId != NoFrame;
            // A drained picture never counts as taken input.
            result.m_inputNotConsumed = picture;
            m_inputPending = result.m_callAgain;
            m_consumedOffset = 0;
            if (!result.m_callAgain)
                m_resetPending = true;
        }
        else if (input->GetDataSize() == 0)
        {
            m_inputPending = false;
            m_consumedOffset = 0;
        }
        else
        {
            result.m_callAgain = true;
            // noted is what was left before the kit call, not the full size. With 60 of 100 left
            // and nothing taken, both sides are 60 and the offset stays 100 - 60 = 40; had 20 been
            // taken, the offset would be 60.
            result.m_inputNotConsumed = input->GetDataSize() == noted;
            m_inputPending = true;
            m_consumedOffset = static_cast<int64_t>(size - input->GetDataSize());
        }

        if (!result.m_pictureProduced)
        {
            if (backup.IsValid())
                image = backup;
            else if (image.IsValid())
                ThrowStatus(wrapper->SetTime(
                    static_cast<double>(image.GetAttributes().m_timeStamp.GetMilliseconds()) / 1000.0, 0.0));
        }
        result.m_decoderImplementation = 7;
        wrapper.reset();
        return ok;
    }

    // Resets an existing kit at once instead of on the next Decode. Without a kit there is nothing
    // to forget, as releasing it also clears the pending input.
    void Reset() override
    {
        if (m_settingsChanged || m_failed)
            ReleaseAndClearFlags();
        m_resetPending = false;
        if (m_kitDecoder)
        {
            m_inputPending = false;
            m_consumedOffset = 0;
            ResetKitDecoder();
        }
    }

    const SmVideoDecoderSettings& GetSettings() override { return m_settings; }

    // The rebuild waits for the next Decode or Reset, and the flag sticks: going back to the old
    // values before then still rebuilds.
    void SetSettings(const SmVideoDecoderSettings& settings) override
    {
        if (settings.m_lowLatency != m_settings.m_lowLatency || settings.m_decodingMode != m_settings.m_decodingMode ||
            settings.m_option2 != m_settings.m_option2 || settings.m_grayscale != m_settings.m_grayscale ||
            settings.m_threadCount != m_settings.m_threadCount || settings.m_gpuOutput != m_settings.m_gpuOutput)
            m_settingsChanged = true;
        m_settings = settings;
    }

    bool IsNvidiaDecoder() override { return false; }
    bool CanDecodeToImage() override { return true; }
    void SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp&) override {}

private:
    // The order matters: the post-processing stage must exist before the kit's Init, which gets a
    // raw pointer to it in the parameters.
    void CreateKitObjects()
    {
        m_postProcessing = std::make_unique<CmSpecialUMCVideoDecoderProcessing>();
        UMC::VideoProcessingParams processingParams;
        ThrowStatus(m_postProcessing->Init(&processingParams), EmThrowOn::NonZero);
        m_postProcessing->ResetOptions();
        m_postProcessing->SetGrayscale(m_settings.m_grayscale);

        m_kitDecoder = std::make_unique<KitDecoder>();
        m_kitParams = std::make_unique<KitParams>();
        // Negative counts become 0, while 0 and 1 become 1 and larger ones pass unchanged: -1
        // gives 0, 6 gives 6.
        m_kitParams->m_threads = m_settings.m_threadCount < 0    ? 0
                                 : m_settings.m_threadCount <= 1 ? 1
                                                                 : static_cast<uint32_t>(m_settings.m_threadCount);
        m_kitParams->m_flags |= KitFlags(m_settings);
        m_kitParams->m_postProcessing = m_postProcessing.get();
        m_kitParams->m_info.m_width = 1;
        m_kitParams->m_info.m_height = 1;
        m_kitParams->m_info.m_frameRate = 0.0;

        const UMC::Status status = m_kitDecoder->Init(m_kitParams.get());
        if (status != UMC::StsOk)
        {
            // Leaves the objects in place; the flag makes the next call release them and start
            // over.
            m_failed = true;
            ThrowStatus(status);
        }
        m_inputPending = false;
        m_consumedOffset = 0;
        m_resetPending = false;
        ResetKitDecoder();
    }

    // Reordering is set in every case. The two decoding modes exclude each other, and the other
    // options are added independently.
    static uint32_t KitFlags(const SmVideoDecoderSettings& settings)
    {
        uint32_t flags = UMC::FlagReorder;
        if (settings.m_lowLatency)
            flags |= UMC::FlagLowLatency;
        if (settings.m_decodingMode == 2)
            flags |= UMC::FlagIntraOnly;
        if (settings.m_decodingMode == 1)
            flags |= UMC::FlagNoBPictures;
        if (settings.m_option2 == 1)
            flags |= UMC::FlagOption2;
        if (settings.m_grayscale)
            flags |= UMC::FlagGrayscale;
        return flags;
    }

    void ResetKitDecoder()
    {
        if (!m_kitDecoder)
            return;
        const UMC::Status status = m_kitDecoder->Reset();
        if (status != UMC::StsOk)
        {
            m_failed = true;
            ThrowStatus(status);
        }
    }

    // The kit decoder goes first because it may still use the parameters and the stage by raw
    // pointer. Null checks make a second call harmless.
    void ReleaseKitObjects()
    {
        if (m_kitDecoder)
            m_kitDecoder->Close();
        m_kitDecoder.reset();
        m_kitParams.reset();
        if (m_postProcessing)
            m_postProcessing->Close();
        m_postProcessing.reset();
    }

    void ReleaseAndClearFlags()
    {
        ReleaseKitObjects();
        m_resetPending = false;
        m_failed = false;
        m_settingsChanged = false;
        m_inputPending = false;
        m_consumedOffset = 0;
    }

    std::shared_ptr<CmDxSurfacePool> m_pool;
    SmVideoDecoderSettings m_settings;
    std::unique_ptr<KitDecoder> m_kitDecoder;
    std::unique_ptr<KitParams> m_kitParams;
    std::unique_ptr<CmSpecialUMCVideoDecoderProcessing> m_postProcessing;
    bool m_resetPending = false;
    bool m_failed = false;
    bool m_settingsChanged = false;
    bool m_inputPending = false;
    // Counted from the start of the caller's buffer, and meaningful only while m_inputPending is
    // set.
    int64_t m_consumedOffset = 0;
    CmImage m_workImage;
};
} // namespace NmMediaProcessing
