/*
 * Keeps an orientation in step with flips, mirrors and turns of the shown picture, and compares
 * orientations by their folded forms.
 */
#include "MediaProcessing/Image/ImageOrientation.h"

namespace NmMediaProcessing
{
void SmImageOrientation::Flip()
{
    // On a quarter-turned picture the shown vertical is the stored horizontal.
    if (m_quarterTurns % 2 == 0)
        m_flipped = !m_flipped;
    else
        m_mirrored = !m_mirrored;
}

void SmImageOrientation::Mirror()
{
    if (m_quarterTurns % 2 == 0)
        m_mirrored = !m_mirrored;
    else
        m_flipped = !m_flipped;
}

void SmImageOrientation::Rotate(uint32_t n)
{
    if (n <= 3)
        m_quarterTurns = (m_quarterTurns + n) % 4;
}

void SmImageOrientation::Normalize()
{
    if (m_quarterTurns == 2 || m_quarterTurns == 3)
    {
        // Three quarter turns become one plus a half turn, and the half turn becomes both toggles:
        // (3, true, false) gives (1, false, true).
        m_quarterTurns -= 2;
        m_flipped = !m_flipped;
        m_mirrored = !m_mirrored;
    }
}

bool SmImageOrientation::operator==(const SmImageOrientation& other) const
{
    SmImageOrientation a = *this;
    SmImageOrientation b = other;
    a.Normalize();
    b.Normalize();
    return a.m_quarterTurns == b.m_quarterTurns && a.m_flipped == b.m_flipped && a.m_mirrored == b.m_mirrored;
}
} // namespace NmMediaProcessing
