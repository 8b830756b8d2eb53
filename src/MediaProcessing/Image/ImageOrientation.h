#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
// How the stored pixels relate to the picture to be shown: clockwise quarter turns, then
// upside down (flipped) and left-right mirrored. A half turn equals a flip plus a mirror, so two
// orientations are equal when their normal forms (0 or 1 quarter turns) are.
struct SmImageOrientation
{
    uint32_t m_quarterTurns = 0;
    bool m_flipped = false;
    bool m_mirrored = false;

    // Flips the shown picture vertically.
    void Flip();
    // Mirrors the shown picture horizontally.
    void Mirror();
    // Adds n clockwise quarter turns (0 to 3); any other n changes nothing.
    void Rotate(uint32_t n);
    // Folds a half turn into flipped and mirrored.
    void Normalize();

    bool operator==(const SmImageOrientation& other) const;
    bool operator!=(const SmImageOrientation& other) const { return !(*this == other); }
};
} // namespace NmMediaProcessing
