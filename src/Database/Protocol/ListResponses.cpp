/*
 * Builds and reads responses made of a small fixed part and one or two strings behind it. The
 * constructors fill the strings first and then store their byte lengths, and a flag or code, in
 * the fixed part. VariableSizes and CheckLimits go by those stored lengths and not by the strings,
 * so they give the announced sizes even while the strings are still empty. Whatever changes a
 * string must therefore store its length again.
 */
#include "Database/Protocol/ListResponses.h"

#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/ResponseError.h"
#include "Database/Protocol/WireTime.h"

#include "Primitives/Common/Location.h"

#include <algorithm>

namespace NmDatabase
{
namespace
{
// Two slices give 32 bytes: begin at 0 and end at 8 for the first, then 16 and 24 for the second.
// No slices give an empty string.
std::string EncodeSlices(const std::vector<NmTimeStamp::CmTimeSlice>& slices)
{
    std::string bytes(slices.size() * 16, '\0');
    auto* at = reinterpret_cast<uint8_t*>(bytes.data());
    for (const auto& slice : slices)
    {
        StoreNet64(at, TimeStampToWire(slice.GetBegin()));
        StoreNet64(at + 8, TimeStampToWire(slice.GetEnd()));
        at += 16;
    }
    return bytes;
}

// Whole slices only; a trailing part of one is not a slice.
std::vector<NmTimeStamp::CmTimeSlice> DecodeSlices(const std::string& bytes)
{
    std::vector<NmTimeStamp::CmTimeSlice> slices;
    const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
    // Of 40 bytes, the slices at 0 and 16 are taken and the last 8 are left. Adding 16 to i,
    // instead of taking it from the size, keeps inputs shorter than 16 bytes from wrapping.
    for (size_t i = 0; i + 16 <= bytes.size(); i += 16)
        slices.emplace_back(TimeStampFromWire(LoadNet64(at + i)), TimeStampFromWire(LoadNet64(at + i + 8)));
    return slices;
}
} // namespace

CmResponseFailure::CmResponseFailure(uint16_t code, const std::string& description)
    : CmIncrementalResponse(3, "Error sending failure response!", "Error receiving failure response!")
    , m_description(description.substr(0, MaximumDescription))
{
    StoreNet16(&m_fixed[0], code);
    // The length is taken from the cut description: 20000 characters are stored as 16384 with the
    // length 16384, which fits 16 bits. The last four bytes stay zero.
    StoreNet16(&m_fixed[2], static_cast<uint16_t>(m_description.size()));
}

uint16_t CmResponseFailure::GetCode() const
{
    return LoadNet16(&m_fixed[0]);
}

std::vector<uint64_t> CmResponseFailure::VariableSizes() const
{
    return {LoadNet16(&m_fixed[2])};
}

void CmResponseFailure::CheckLimits() const
{
    // The 16-bit field can announce up to 65535, so a received length from 16385 on has to be
    // refused here.
    CheckResponseLimit(LoadNet16(&m_fixed[2]), MaximumDescription, " characters are allowed in error descriptions!");
}

CmResponseStringList::CmResponseStringList()
    : CmIncrementalResponse(6, "Error sending string list response!", "Error receiving string list response!")
{
}

CmResponseStringList::CmResponseStringList(const std::vector<std::string>& strings)
    : CmResponseStringList(strings.begin(), strings.end())
{
}

CmResponseStringList::CmResponseStringList(const std::list<std::string>& strings)
    : CmResponseStringList(strings.begin(), strings.end())
{
}

void CmResponseStringList::Append(const std::string& text)
{
    m_text += text;
    m_text += '\n';
    // Stored after each string, so the length matches the text at any point: "ab" and "" make
    // "ab\n\n" with length 4.
    StoreNet32(&m_fixed[0], static_cast<uint32_t>(m_text.size()));
}

std::vector<std::string> CmResponseStringList::GetStrings() const
{
    std::vector<std::string> strings;
    size_t begin = 0;
    // Each line feed ends one string, so "ab\n\n" gives "ab" and "", and an empty text gives none.
    // Text behind the last line feed is not returned.
    for (size_t end = m_text.find('\n'); end != std::string::npos; end = m_text.find('\n', begin))
    {
        strings.push_back(m_text.substr(begin, end - begin));
        begin = end + 1;
    }
    return strings;
}

std::vector<uint64_t> CmResponseStringList::VariableSizes() const
{
    return {LoadNet32(&m_fixed[0])};
}

void CmResponseStringList::CheckLimits() const
{
    CheckResponseLimit(LoadNet32(&m_fixed[0]), MaximumText, " characters are allowed in string list responses!");
}

CmResponseTimeSliceList::CmResponseTimeSliceList()
    : CmIncrementalResponse(19, "Error sending string list response!", "Error receiving string list response!")
{
}

CmResponseTimeSliceList::CmResponseTimeSliceList(const std::vector<NmTimeStamp::CmTimeSlice>& slices, bool found)
    : CmResponseTimeSliceList()
{
    m_slices = EncodeSlices(slices);
    StoreNet32(&m_fixed[0], static_cast<uint32_t>(m_slices.size()));
    // The flag follows the four length bytes; GetFlag reads it from the same index.
    m_fixed[4] = found ? 1 : 0;
}

std::vector<NmTimeStamp::CmTimeSlice> CmResponseTimeSliceList::GetSlices() const
{
    return DecodeSlices(m_slices);
}

std::vector<uint64_t> CmResponseTimeSliceList::VariableSizes() const
{
    return {LoadNet32(&m_fixed[0])};
}

void CmResponseTimeSliceList::CheckLimits() const
{
    CheckResponseLimit(LoadNet32(&m_fixed[0]), MaximumBytes, " bytes of time slices are allowed in a response!");
}

CmResponseTimeSliceListExt::CmResponseTimeSliceListExt()
    : CmIncrementalResponse(20, "Error sending string list response!", "Error receiving string list response!")
{
}

CmResponseTimeSliceListExt::CmResponseTimeSliceListExt(const std::vector<NmTimeStamp::CmTimeSlice>& first,
                                                       const std::vector<NmTimeStamp::CmTimeSlice>& second, bool found)
    : CmResponseTimeSliceListExt()
{
    m_first = EncodeSlices(first);
    m_second = EncodeSlices(second);
    // The fixed part holds the first length at 0, the second at 4 and the flag at 8, four bytes
    // later than in the single list.
    StoreNet32(&m_fixed[0], static_cast<uint32_t>(m_first.size()));
    StoreNet32(&m_fixed[4], static_cast<uint32_t>(m_second.size()));
    m_fixed[8] = found ? 1 : 0;
}

std::vector<NmTimeStamp::CmTimeSlice> CmResponseTimeSliceListExt::GetFirstSlices() const
{
    return DecodeSlices(m_first);
}

std::vector<NmTimeStamp::CmTimeSlice> CmResponseTimeSliceListExt::GetSecondSlices() const
{
    return DecodeSlices(m_second);
}

std::vector<uint64_t> CmResponseTimeSliceListExt::VariableSizes() const
{
    // The order must match VariableParts, first list before second, or the bytes would be split at
    // the wrong place.
    return {LoadNet32(&m_fixed[0]), LoadNet32(&m_fixed[4])};
}

void CmResponseTimeSliceListExt::CheckLimits() const
{
    // The bound holds for both lists together. The sum is made in 64 bits, since two lengths of
    // 0x80000000 would add up to 0 in 32 and pass.
    const uint64_t total = uint64_t(LoadNet32(&m_fixed[0])) + LoadNet32(&m_fixed[4]);
    CheckResponseLimit(total, CmResponseTimeSliceList::MaximumBytes,
                       " bytes of time slices are allowed in a response!");
}
} // namespace NmDatabase
