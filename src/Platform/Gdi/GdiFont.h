#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace NmPlatform::NmGdi
{
// One glyph rendered without smoothing: a bit per pixel, most significant bit first.
struct SmGlyph
{
    int m_advance = 0; // whole pixels to the next pen position
    int m_left = 0;    // from the pen to the first column
    int m_top = 0;     // from the baseline up to the first row
    int m_width = 0;
    int m_rows = 0;
    int m_pitch = 0;
    std::vector<uint8_t> m_bits;

    bool IsInk(int x, int y) const { return (m_bits[y * m_pitch + x / 8] & (0x80 >> (x % 8))) != 0; }
};

// A face found through fontconfig, at one pixel size, with its rendered glyphs kept. Each font
// has a FreeType library of its own; the lock serialises the users of one font.
class CmGdiFont
{
public:
    // Null when fontconfig finds no face or FreeType cannot open it. `height` > 0 is the cell
    // height (ascent + descent) when `isCellHeight`, else the character height (the em).
    static std::unique_ptr<CmGdiFont> Create(const std::string& face, int height, bool isCellHeight = true);
    ~CmGdiFont();
    CmGdiFont(const CmGdiFont&) = delete;
    CmGdiFont& operator=(const CmGdiFont&) = delete;

    int GetCellHeight() const { return m_cellHeight; }
    int GetAscent() const { return m_ascent; }
    // The size FreeType renders at, in pixels per em.
    int GetPixelSize() const { return m_pixelSize; }
    const std::string& GetFile() const { return m_file; }
    const SmGlyph& Glyph(char32_t character);
    std::mutex& Lock() { return m_lock; }

private:
    CmGdiFont() = default;

    FT_LibraryRec_* m_library = nullptr;
    FT_FaceRec_* m_face = nullptr;
    std::string m_file;
    int m_cellHeight = 0;
    int m_ascent = 0;
    int m_pixelSize = 0;
    std::map<char32_t, SmGlyph> m_glyphs;
    std::mutex m_lock;
};
} // namespace NmPlatform::NmGdi
