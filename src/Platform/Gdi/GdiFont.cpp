/*
 * Turns a face name and a height into a FreeType face at one pixel size and hands out one-bit
 * glyph images from it. Create derives the ascent, cell height and pixel size from the metrics of
 * the file fontconfig picks; Glyph then renders a character on its first request and answers later
 * ones from the map. The next load overwrites FreeType's glyph slot, so the pixels are copied out.
 */
#include "Platform/Gdi/GdiFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace NmPlatform::NmGdi
{
namespace
{
// The file and face index fontconfig picks for a family name, as the system substitutes a
// face it does not have.
bool FindFace(const std::string& face, std::string& file, int& index)
{
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return false;
    const std::string family = face.empty() ? "sans-serif" : face;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return false;
    FcChar8* path = nullptr;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr;
    // The path points into the match, so it is copied before the match is destroyed.
    if (found)
        file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
        index = 0;
    FcPatternDestroy(match);
    return found;
}
} // namespace

std::unique_ptr<CmGdiFont> CmGdiFont::Create(const std::string& face, int height, bool isCellHeight)
{
    // Each early return below destroys the font, and the destructor releases whatever had been
    // opened by then.
    std::unique_ptr<CmGdiFont> font(new CmGdiFont());
    int index = 0;
    if (height <= 0 || height > 32767 || !FindFace(face, font->m_file, index))
        return nullptr;
    if (FT_Init_FreeType(&font->m_library) != 0)
        return nullptr;
    if (FT_New_Face(font->m_library, font->m_file.c_str(), index, &font->m_face) != 0 || !FT_IS_SCALABLE(font->m_face))
        return nullptr;
    // The cell is the face's ascent and descent as the system measures them (the OS/2 table's
    // Windows metrics), scaled to the height asked for.
    double ascent = font->m_face->ascender;
    double descent = -static_cast<double>(font->m_face->descender);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(font->m_face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0)
    {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    }
    if (ascent + descent <= 0)
        return nullptr;
    // With 2000 units per em, ascent 1800 and descent 600, a cell height of 24 gives scale 0.01,
    // ascent 18 and 20 pixels per em. A character height of 20 gives the same scale and a cell of
    // 24.
    const double scale = isCellHeight ? height / (ascent + descent) : double(height) / font->m_face->units_per_EM;
    font->m_cellHeight = isCellHeight ? height : std::max(1, static_cast<int>(std::lround((ascent + descent) * scale)));
    font->m_ascent = static_cast<int>(std::lround(ascent * scale));
    font->m_pixelSize =
        isCellHeight ? std::max(1, static_cast<int>(std::lround(font->m_face->units_per_EM * scale))) : height;
    if (FT_Set_Pixel_Sizes(font->m_face, 0, static_cast<FT_UInt>(font->m_pixelSize)) != 0)
        return nullptr;
    return font;
}

CmGdiFont::~CmGdiFont()
{
    // The face goes first: FT_Done_FreeType also frees the library's faces, which would leave
    // m_face dangling.
    if (m_face != nullptr)
        FT_Done_Face(m_face);
    if (m_library != nullptr)
        FT_Done_FreeType(m_library);
}

const SmGlyph& CmGdiFont::Glyph(char32_t character)
{
    const auto found = m_glyphs.find(character);
    if (found != m_glyphs.end())
        return found->second;
    // The entry is made before rendering, so a character that fails to load stays cached as an
    // empty glyph with advance 0 and is not tried again. References handed out stay valid as the
    // map grows, since std::map does not move its nodes.
    SmGlyph& glyph = m_glyphs[character];
    const FT_UInt index = FT_Get_Char_Index(m_face, character);
    if (FT_Load_Glyph(m_face, index, FT_LOAD_DEFAULT | FT_LOAD_MONOCHROME) != 0 ||
        FT_Render_Glyph(m_face->glyph, FT_RENDER_MODE_MONO) != 0)
        return glyph;
    const FT_GlyphSlot slot = m_face->glyph;
    // The advance is in 64ths of a pixel and adding 32 rounds it: 480 (7.5 pixels) becomes 512 >>
    // 6 = 8.
    glyph.m_advance = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.m_left = slot->bitmap_left;
    glyph.m_top = slot->bitmap_top;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.buffer == nullptr)
        return glyph;
    glyph.m_width = static_cast<int>(bitmap.width);
    glyph.m_rows = static_cast<int>(bitmap.rows);
    // Rows are packed to whole bytes, 10 pixels taking 2. FreeType's own pitch may be wider, hence
    // the copy row by row.
    glyph.m_pitch = (glyph.m_width + 7) / 8;
    glyph.m_bits.resize(static_cast<size_t>(glyph.m_pitch) * glyph.m_rows);
    for (int y = 0; y < glyph.m_rows; ++y)
    {
        // A negative pitch stores the rows bottom-up.
        const unsigned char* row = bitmap.pitch >= 0 ? bitmap.buffer + y * bitmap.pitch
                                                     : bitmap.buffer + (glyph.m_rows - 1 - y) * -bitmap.pitch;
        std::memcpy(glyph.m_bits.data() + static_cast<size_t>(y) * glyph.m_pitch, row,
                    static_cast<size_t>(glyph.m_pitch));
    }
    return glyph;
}
} // namespace NmPlatform::NmGdi
