#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
class CmImage;

// A rectangle given as exact fractions of an image's upright width and height, so that one
// region fits every resolution. The default region is the whole image; empty regions are
// allowed. Failures are integrity errors that change nothing.
class CmSimpleImageRegion
{
public:
    // position / range, 0 <= position <= range, 1 <= range <= 2^32 - 1.
    class CmPosition
    {
    public:
        // Throws code 2 for a range of 0 or beyond 32 bits, code 3 for a position beyond it.
        CmPosition(uint64_t position, uint64_t range);

        // The fraction of `size` (1 to 2^32 - 1, else code 2), to the nearest integer, halves up.
        uint64_t ToInteger(uint64_t size) const;
        // range - position over range.
        CmPosition Complement() const;
        double ToDouble() const { return static_cast<double>(m_position) / static_cast<double>(m_range); }

        uint64_t GetPosition() const { return m_position; }
        uint64_t GetRange() const { return m_range; }

    private:
        uint64_t m_position;
        uint64_t m_range;
    };

    // Stored pixel columns left..right-1 and rows top..bottom-1.
    struct SmPixelRectangle
    {
        uint64_t left = 0;
        uint64_t right = 0;
        uint64_t top = 0;
        uint64_t bottom = 0;

        bool operator==(const SmPixelRectangle&) const = default;
    };

    CmSimpleImageRegion();

    // Each side is checked against the current opposite one (equal is allowed; code 2 else), so a
    // region moves by setting its sides in an order that keeps it valid: from the default region
    // left, right, top, bottom always does.
    void SetTop(const CmPosition& top);
    void SetBottom(const CmPosition& bottom);
    void SetLeft(const CmPosition& left);
    void SetRight(const CmPosition& right);

    const CmPosition& GetTop() const { return m_top; }
    const CmPosition& GetBottom() const { return m_bottom; }
    const CmPosition& GetLeft() const { return m_left; }
    const CmPosition& GetRight() const { return m_right; }

    double GetRelativeArea() const;
    // The region on the image's stored pixels, its orientation taken into account.
    SmPixelRectangle GetPixelRectangle(const CmImage& image) const;

private:
    CmPosition m_top;
    CmPosition m_bottom;
    CmPosition m_left;
    CmPosition m_right;
};
} // namespace NmMediaProcessing
