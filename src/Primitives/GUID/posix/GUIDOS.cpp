/*
 * Generates random GUIDs and converts them to and from text. Generation fills 16 bytes from the
 * kernel and then overwrites the version and variant bits. Both text routines work on a byte array
 * in text order, with the high byte of each integer field first. Results are built in a local and
 * assigned last, so a failed call leaves the caller's GUID alone.
 */
#include "Primitives/GUID/posix/GUIDOS.h"

#include "Platform/LastError/LastError.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace NmGUID
{
namespace
{
constexpr int32_t Failed = static_cast<int32_t>(0x80004005); // E_FAIL

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The 16 bytes of the GUID in the order its text shows them.
void TextOrder(const SmGUID& guid, uint8_t (&bytes)[16])
{
    // Shifting by 24, 16, 8 and 0 puts the high byte first on any machine: 0x6B29FC40 gives 6B 29
    // FC 40.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(guid.Data1 >> (24 - 8 * i));
    bytes[4] = static_cast<uint8_t>(guid.Data2 >> 8);
    bytes[5] = static_cast<uint8_t>(guid.Data2);
    bytes[6] = static_cast<uint8_t>(guid.Data3 >> 8);
    bytes[7] = static_cast<uint8_t>(guid.Data3);
    std::memcpy(bytes + 8, guid.Data4, 8);
}
} // namespace

int32_t CmGUIDOS::CreateGuid(SmGUID& guid)
{
    uint8_t bytes[16];
    // getrandom may return fewer bytes than asked or be interrupted by a signal. After 10 bytes
    // the next call asks for the remaining 6.
    for (size_t filled = 0; filled < sizeof bytes;)
    {
        const ssize_t count = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            NmPlatform::SetLastErrorFromErrno();
            return Failed;
        }
        filled += static_cast<size_t>(count);
    }
    SmGUID result;
    std::memcpy(&result.Data1, bytes, 4);
    std::memcpy(&result.Data2, bytes + 4, 2);
    std::memcpy(&result.Data3, bytes + 6, 2);
    std::memcpy(result.Data4, bytes + 8, 8);
    // Version 4 (random), variant of RFC 4122.
    result.Data3 = static_cast<uint16_t>((result.Data3 & 0x0FFF) | 0x4000);
    // The top two bits become 10, so 0xFF turns into 0xBF and the digit after the third hyphen is
    // 8, 9, a or b.
    result.Data4[0] = static_cast<uint8_t>((result.Data4[0] & 0x3F) | 0x80);
    guid = result;
    return 0;
}

std::string CmGUIDOS::UuidToString(const SmGUID& guid)
{
    static constexpr char digits[] = "0123456789abcdef";
    uint8_t bytes[16];
    TextOrder(guid, bytes);
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

int32_t CmGUIDOS::UuidFromString(const std::string& text, SmGUID& guid)
{
    // The loop takes exactly 32 digits and 4 hyphens, so this one check keeps every index in
    // range.
    if (text.size() != 36)
        return UuidInvalidString;
    uint8_t bytes[16];
    size_t position = 0;
    for (int i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
        {
            if (text[position++] != '-')
                return UuidInvalidString;
        }
        // Two statements fix which digit is read first; both increments in one expression would
        // have no set order.
        const int high = HexValue(text[position++]);
        const int low = HexValue(text[position++]);
        if (high < 0 || low < 0)
            return UuidInvalidString;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    SmGUID result;
    result.Data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                   static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    result.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    result.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    std::memcpy(result.Data4, bytes + 8, 8);
    guid = result;
    return 0;
}
} // namespace NmGUID
