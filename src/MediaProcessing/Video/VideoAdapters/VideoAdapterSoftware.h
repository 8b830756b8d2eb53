#pragma once

#include "MediaProcessing/Video/VideoAdapters/VideoAdapterDx.h"

namespace NmMediaProcessing
{
// Decoding on the processor, on the software rasteriser's DXGI adapter: the processor's name and
// load, every software decoder of the system, pictures in image-backed surfaces. H.265 goes to
// FFmpeg unless "useFFmpegForSoftwareH265" is 0 (then the Media SDK's software implementation),
// read once per adapter object. Starts the process's processor load monitor.
class CmVideoAdapterSoftware : public CmVideoAdapterDx
{
public:
    CmVideoAdapterSoftware(NmPlatform::CmComPtr<IDXGIAdapter1> adapter, bool isDefault, uint32_t fullyLoadedThreshold,
                           uint32_t overloadedThreshold);

    bool IsHardware() const override { return false; }
    // The processor's brand string, or "Unrecognized CPU".
    std::string GetName() const override { return m_processorName; }
    SmAdapterLoad GetLoad() const override;
    bool CanDecode(const SmStreamCodecInfo& info) const override;
    // `favourRenderAdapter` puts the pictures on a new device of `surfaceAdapter`, else on this
    // adapter's shared device. A codec CanDecode refuses throws the integrity error code 2.
    std::shared_ptr<ImVideoDecoder> GetDecoder(uint32_t codec, bool favourRenderAdapter,
                                               std::shared_ptr<ImVideoAdapter> surfaceAdapter) override;

    // The processor's brand string from its extended CPUID leaves, up to its first NUL.
    static std::string ProcessorName();

private:
    const std::string m_processorName = ProcessorName();
    bool m_ffmpegForH265 = true;
};
} // namespace NmMediaProcessing
