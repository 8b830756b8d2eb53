#include "Database/BankDocuments/PlainCacheFile.h"

#include "Database/BankDocuments/XmlOutput.h"
#include "Database/Core/DatabaseError.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace NmDatabase::XML
{
namespace
{
constexpr std::string_view Root = "\n<bank version=\"1.2\">\n";
constexpr std::string_view TableStart = "\t<table>";
constexpr std::string_view TableEnd = "</table>\n";
constexpr std::string_view RootEnd = "</bank>";
constexpr std::string_view KeyAttribute = " key=\"";

// Small files are read in one small piece; larger ones in pieces growing to the largest.
constexpr size_t FirstPiece = 64u << 10;
constexpr size_t LargestPiece = 1u << 20;
// Larger tables, far beyond any the writer gives, go to the streaming reader with its limits.
constexpr size_t MostTableBytes = 1u << 20;
// Below the table: meta data entries and encryption children are two levels down.
constexpr size_t MostDepth = 6;

constexpr uint8_t TextByte = 1;
constexpr uint8_t ValueByte = 2;
constexpr uint8_t NameStart = 4;
constexpr uint8_t NameByte = 8;

constexpr std::array<uint8_t, 256> ByteKinds = []
{
    std::array<uint8_t, 256> kinds{};
    for (int c = 0x20; c < 0x7F; ++c)
        kinds[static_cast<size_t>(c)] = TextByte | ValueByte;
    for (const char c : {'<', '&', '>'})
        kinds[static_cast<unsigned char>(c)] = 0;
    kinds['"'] = TextByte;
    kinds['\t'] = TextByte;
    kinds['\n'] = TextByte;
    for (int c = 0; c < 256; ++c)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
            kinds[static_cast<size_t>(c)] |= NameStart | NameByte;
        if (c >= '0' && c <= '9')
            kinds[static_cast<size_t>(c)] |= NameByte;
    }
    return kinds;
}();

bool Is(char c, uint8_t kind)
{
    return (ByteKinds[static_cast<unsigned char>(c)] & kind) != 0;
}

// Past the writer's entity at `at` (its '&'), or null.
const char* SkipEntity(const char* at, const char* end)
{
    for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
    {
        const std::string_view name(entity);
        if (static_cast<size_t>(end - at) >= name.size() && std::string_view(at, name.size()) == name)
            return at + name.size();
    }
    return nullptr;
}

bool InRange(const char* at, unsigned char low, unsigned char high)
{
    const auto byte = static_cast<unsigned char>(*at);
    return byte >= low && byte <= high;
}

// Past the character of two to four bytes at `at`, or null unless it is UTF-8 in its shortest
// form for a character every XML 1.0 reader takes as it stands: not a surrogate, U+FFFE or
// U+FFFF, none of the C1 controls or the line separators that XML 1.1 would read as line ends.
const char* SkipMultiByte(const char* at, const char* end)
{
    const auto lead = static_cast<unsigned char>(*at);
    const size_t available = static_cast<size_t>(end - at);
    const auto continued = [&](size_t count)
    {
        for (size_t i = 1; i <= count; ++i)
        {
            if (!InRange(at + i, 0x80, 0xBF))
                return false;
        }
        return true;
    };
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        if (available < 2 || !continued(1) || (lead == 0xC2 && InRange(at + 1, 0x80, 0x9F)))
            return nullptr;
        return at + 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF)
    {
        if (available < 3 || !continued(2) || (lead == 0xE0 && !InRange(at + 1, 0xA0, 0xBF)) ||
            (lead == 0xED && !InRange(at + 1, 0x80, 0x9F)) ||
            (lead == 0xEF && InRange(at + 1, 0xBF, 0xBF) && InRange(at + 2, 0xBE, 0xBF)) ||
            (lead == 0xE2 && InRange(at + 1, 0x80, 0x80) && InRange(at + 2, 0xA8, 0xA9)))
            return nullptr;
        return at + 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4)
    {
        if (available < 4 || !continued(3) || (lead == 0xF0 && !InRange(at + 1, 0x90, 0xBF)) ||
            (lead == 0xF4 && !InRange(at + 1, 0x80, 0x8F)))
            return nullptr;
        return at + 4;
    }
    return nullptr;
}

// Past the run of `kind` bytes, entities and characters beyond ASCII from `at`, or null at a
// byte of none of them that cannot start markup.
const char* SkipText(const char* at, const char* end, uint8_t kind)
{
    while (at < end)
    {
        if (Is(*at, kind))
            ++at;
        else if (*at == '&')
            at = SkipEntity(at, end);
        else if (static_cast<unsigned char>(*at) >= 0x80)
            at = SkipMultiByte(at, end);
        else
            break;
        if (at == nullptr)
            return nullptr;
    }
    return at;
}

// The file in pieces, from the front; what is consumed is dropped when more is read.
class CmPieceReader
{
public:
    explicit CmPieceReader(NmFile::ImInputFileStream& stream)
        : m_stream(stream)
    {
    }

    std::string_view Rest() const { return std::string_view(m_buffer).substr(m_at); }
    void Consume(size_t count) { m_at += count; }
    bool AtEnd() const { return m_end; }
    // At least `count` bytes unless the file ends before.
    void Have(size_t count)
    {
        while (m_buffer.size() - m_at < count && !m_end)
            More();
    }
    void More()
    {
        if (m_end)
            return;
        m_buffer.erase(0, m_at);
        m_at = 0;
        const size_t kept = m_buffer.size();
        m_buffer.resize(kept + m_piece);
        const uint64_t read = m_stream.ReadAt(m_offset, m_buffer.data() + kept, m_piece);
        m_buffer.resize(kept + static_cast<size_t>(read));
        m_offset += read;
        m_end = read < m_piece;
        m_piece = std::min(2 * m_piece, LargestPiece);
    }

private:
    NmFile::ImInputFileStream& m_stream;
    std::string m_buffer;
    size_t m_at = 0;
    uint64_t m_offset = 0;
    size_t m_piece = FirstPiece;
    bool m_end = false;
};

// Goes through the whole file, handing each table's text to `onTable` when it is given; false
// at the first byte out of the shape.
bool ScanFile(NmFile::ImInputFileStream& stream, const std::function<void(const SmCacheFileTable&)>* onTable)
{
    CmPieceReader reader(stream);
    reader.Have(Declaration.size() + Root.size());
    if (!reader.Rest().starts_with(Declaration) || !reader.Rest().substr(Declaration.size()).starts_with(Root))
        return false;
    reader.Consume(Declaration.size() + Root.size());
    std::string text;
    while (true)
    {
        reader.Have(TableStart.size());
        if (reader.Rest().starts_with(RootEnd))
            return reader.Rest().size() == RootEnd.size() && reader.AtEnd();
        if (!reader.Rest().starts_with(TableStart))
            return false;
        size_t from = TableStart.size();
        size_t close = reader.Rest().find(TableEnd, from);
        while (close == std::string_view::npos)
        {
            if (reader.AtEnd() || reader.Rest().size() > MostTableBytes)
                return false;
            from = std::max(from, reader.Rest().size() - std::min(reader.Rest().size(), TableEnd.size()));
            reader.More();
            close = reader.Rest().find(TableEnd, from);
        }
        if (close > MostTableBytes ||
            !IsPlainCacheTableContent(reader.Rest().substr(TableStart.size(), close - TableStart.size())))
            return false;
        if (onTable != nullptr)
        {
            // From "<table>" to the end of "</table>".
            text.assign(reader.Rest().substr(1, close + TableEnd.size() - 2));
            try
            {
                (*onTable)(SmCacheFileTable{BankConfigurationVersion12, text, nullptr});
            }
            catch (const NmError::CmError&)
            {
                throw;
            }
            catch (...)
            {
                throw NmError::CmError(QM_LOCATION, "Error parsing end element of bank cache file!");
            }
        }
        reader.Consume(close + TableEnd.size());
    }
}
} // namespace

bool IsPlainCacheTableContent(std::string_view content)
{
    const char* at = content.data();
    const char* const end = at + content.size();
    std::array<std::string_view, MostDepth> open;
    size_t depth = 0;
    while (at < end)
    {
        at = SkipText(at, end, TextByte);
        if (at == nullptr || at == end)
            break;
        if (*at != '<')
            return false;
        ++at;
        const bool closing = at < end && *at == '/';
        if (closing)
            ++at;
        const char* const name = at;
        if (at == end || !Is(*at, NameStart))
            return false;
        while (at < end && Is(*at, NameByte))
            ++at;
        const std::string_view elementName(name, static_cast<size_t>(at - name));
        if (closing)
        {
            if (depth == 0 || open[depth - 1] != elementName || at == end || *at != '>')
                return false;
            --depth;
            ++at;
            continue;
        }
        // These would end the table, change the file's version or stand for the bank's own
        // configuration.
        if (depth == MostDepth || elementName == "table" || elementName == "bank" || elementName == "configuration")
            return false;
        if (static_cast<size_t>(end - at) >= KeyAttribute.size() &&
            std::string_view(at, KeyAttribute.size()) == KeyAttribute)
        {
            at = SkipText(at + KeyAttribute.size(), end, ValueByte);
            if (at == nullptr || at == end || *at != '"')
                return false;
            ++at;
        }
        if (at == end || *at != '>')
            return false;
        ++at;
        open[depth++] = elementName;
    }
    return at == end && depth == 0;
}

bool ReadPlainCacheFile(const NmFile::CmFile& file, const std::function<void(const SmCacheFileTable&)>& onTable)
{
    NmCountedPtr::CmCountedPtrTSFast<NmFile::ImInputFileStream> stream;
    try
    {
        stream = file.OpenInputFileStream();
        if (!stream || !ScanFile(*stream, nullptr))
            return false;
    }
    catch (const NmError::CmError&)
    {
        return false;
    }
    // The same bytes again: a file is replaced by a rename, never rewritten where it lies.
    if (!ScanFile(*stream, &onTable))
        throw CmDatabaseError(QM_LOCATION, "The cache file changed while it was read", 0);
    return true;
}
} // namespace NmDatabase::XML
