/*
 * Keeps a text together with the overlay painted from it and lays that overlay onto images, in
 * place or from source to destination. UpdateImageOverlay fills m_overlay when it is null and
 * drops it for a new font, so it has to run before m_overlay is used.
 */
#include "MediaProcessing/Image/TextOverlay.h"

namespace NmMediaProcessing
{
CmTextOverlay::CmTextOverlay(const std::string& text, const SmOverlayParameters& parameters,
                             const std::string& fontFaceName)
    : CmTextOverlayOS(parameters)
    , m_text(text)
    , m_fontFaceName(fontFaceName)
{
}

CmTextOverlay::~CmTextOverlay() = default;

void CmTextOverlay::SetText(const std::string& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The old painting can stay for an empty text: Execute returns before using it, and the next
    // text differs from the empty one and so resets it.
    if (!m_text.empty())
        m_overlay.reset();
}

void CmTextOverlay::Execute(CmImage& image)
{
    if (m_text.empty())
        return;
    UpdateImageOverlay(image, m_text, m_fontFaceName, m_overlay);
    m_overlay->Execute(image);
}

void CmTextOverlay::Execute(const CmImage& source, CmImage& destination)
{
    if (&source == &destination)
    {
        Execute(destination);
        return;
    }
    if (m_text.empty())
    {
        destination = source;
        return;
    }
    UpdateImageOverlay(source, m_text, m_fontFaceName, m_overlay);
    m_overlay->Execute(source, destination);
}

CmTextOverlay* CmTextOverlay::Clone() const
{
    return ReleaseClone(std::make_unique<CmTextOverlay>(m_text, GetParameters(), m_fontFaceName));
}
} // namespace NmMediaProcessing
