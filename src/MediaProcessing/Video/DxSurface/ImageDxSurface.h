#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"

namespace NmMediaProcessing
{
// A surface for pictures made on the processor: it keeps the image it is given and writes it into
// its texture only when a GPU user first needs the texture (Map, Flush, Texture). A user that
// wants the picture back before that gets the kept image, without a round trip through the
// texture. No lock, as every surface.
class CmImageDxSurface : public CmDxSurface
{
public:
    // No texture yet: the first upload creates it.
    CmImageDxSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat, uint32_t subColorFormat,
                     std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device, uint32_t kind);
    ~CmImageDxSurface() override;

    void Map(bool readBack) override;
    void Flush() override;
    std::shared_ptr<ID3D11Texture2D> Texture() override;
    // The texture read back once uploaded, else a copy of the kept image as it is.
    CmImage CopyToImage(bool convert) override;
    // Keeps a copy of the image and takes its attributes; nothing reaches the GPU here.
    void CopyFromImage(const CmImage& image) override;
    // The two calls above, one after the other.
    CmImage CopyThroughImage(const CmImage& image) override;
    // Into the kept image's attributes too.
    void SetTimeStamp(const NmTimeStamp::CmTimeStamp& time) override;
    void SetInterlacing(uint32_t interlacing) override;
    void SetOrientation(const SmImageOrientation& orientation) override;
    void SetFlagged(bool flagged) override;

private:
    void Upload();

    CmImage m_image;
    bool m_uploaded = false;
};
} // namespace NmMediaProcessing
