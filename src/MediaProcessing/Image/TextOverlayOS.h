#pragma once

#include "MediaProcessing/Image/BaseOverlayTransformation.h"
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/WindowsGDIAllocator.h"
#include "Platform/Gdi/Gdi.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace NmMediaProcessing
{
// The drawing half of the text overlay: paints a text white with a one-pixel black shadow on a
// grey background into a picture of its own (the text image) and makes the colour-key overlay
// that lays it onto images, keyed on that grey. The text image lives in a DIB section when the
// display allows, else in heap memory as BGR24, painted through a bitmap of the display's own.
class CmTextOverlayOS : public CmBaseOverlayTransformation
{
public:
    // Throws the placement's integrity error, and the system error of a drawing object that
    // cannot be created for the first 1 x 1 text image.
    explicit CmTextOverlayOS(const SmOverlayParameters& parameters);
    ~CmTextOverlayOS() override;
    CmTextOverlayOS(const CmTextOverlayOS&) = delete;
    CmTextOverlayOS& operator=(const CmTextOverlayOS&) = delete;

    CmTextOverlayOS* Clone() const override = 0;

    // Makes the font for the image (with Scale) and, unless `overlay` is still there, paints the
    // text and replaces `overlay` with a colour-key overlay of the text image. A new font drops
    // `overlay`. Texts are wrapped within the image's width.
    void UpdateImageOverlay(const CmImage& image, const std::string& text, const std::string& fontFaceName,
                            std::unique_ptr<ImImageOverlayTransformation>& overlay);

    // The painted picture; its background is the key colour.
    const CmImage& GetTextImage() const { return m_textImage; }

protected:
    // Gives the text image the size width x height: cut from the present one when it is large
    // enough, otherwise allocated anew (in heap memory when the DIB section is refused).
    void EnsureTextImage(uint64_t width, uint64_t height);

    // Paints into the context: the background over the last painted area, then the text wrapped
    // at `wrapWidth`. `width` and `height` give the room and receive the size the text needs;
    // false, with nothing drawn, when it needs more room than given.
    bool PaintText(NmPlatform::HDC context, const std::string& text, uint64_t wrapWidth, uint64_t& width,
                   uint64_t& height);
    // Paints through a bitmap of the display into the text image held in heap memory (BGR24),
    // which is grown once when the text needs more room and then cut to the painted size.
    void PaintText(const std::string& text, uint64_t wrapWidth, CmImage& textImage);

private:
    void CreateFont(uint64_t referenceDimension, const std::string& fontFaceName);

    NmPlatform::HDC m_context = nullptr; // the text image's DIB section's context, not owned
    uint64_t m_paintedWidth = 1;
    uint64_t m_paintedHeight = 1;
    uint64_t m_fontReferenceHeight = 0;
    std::optional<CmWindowsGDIAllocator::CmObjectHandle> m_font;
    CmImage m_textImage;
    uint8_t m_keyRed = 127;
    uint8_t m_keyGreen = 127;
    uint8_t m_keyBlue = 127;
};
} // namespace NmMediaProcessing
