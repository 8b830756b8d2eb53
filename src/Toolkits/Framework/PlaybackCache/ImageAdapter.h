#pragma once

#include "MediaProcessing/Image/Image.h"
#include "Toolkits/Framework/Core/Data.h"

#include <memory>

namespace NmToolkit
{
// A toolkit image seen as a picture of the image library, without copying pixels: the picture
// of image data itself, or one over the planes of any other image (a shared view, say). An item
// that is no image, or whose planes the library cannot take (NV12 among them), is presented as
// an empty picture.
class CmImageAdapter
{
public:
    // Only a colour-space detail out of range fails: CmInvalidArgumentError<1>.
    explicit CmImageAdapter(const ImData& data);
    CmImageAdapter(const CmImageAdapter&) = delete;
    CmImageAdapter& operator=(const CmImageAdapter&) = delete;
    virtual ~CmImageAdapter() = default;

    // Valid while the adapter and the adapted item live; never null.
    virtual const NmMediaProcessing::CmImage* GetImage() const { return m_image; }

private:
    const NmMediaProcessing::CmImage* m_image = nullptr;
    std::unique_ptr<NmMediaProcessing::CmImage> m_ownedImage; // the picture the adapter made
};
} // namespace NmToolkit
