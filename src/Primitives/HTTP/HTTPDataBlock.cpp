/*
 * Fills a data block from the parser, either afresh (ReceiveData) or behind the content it holds
 * (AppendData). Both compare the length with the maximum before reading and leave the reading and
 * growing to Fill. Fill keeps m_length equal to the bytes that arrived, also when it throws.
 */
#include "Primitives/HTTP/HTTPDataBlock.h"

#include "Primitives/Common/Location.h"
#include "Primitives/HTTP/HTTPError.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace NmHTTP
{
namespace
{
// The first owned block for data that does not fit; each further one doubles up to the length.
constexpr uint64_t FirstGrowth = 64 * 1024;
} // namespace

CmHTTPDataBlock::~CmHTTPDataBlock()
{
    if (!m_external)
        delete[] m_data;
}

void CmHTTPDataBlock::ReceiveData(CmHTTPParser& parser, uint64_t length)
{
    if (length > m_maximumLength)
        throw CmHTTPError(QM_LOCATION,
                          "Error receiving " + std::to_string(length) + " bytes: more than the maximum of " +
                              std::to_string(m_maximumLength) + " bytes!",
                          CmHTTPError::ParserError);
    // Reset before the allocation, so the old content no longer counts if new throws, and Fill
    // starts at offset 0.
    m_length = 0;
    if (length > m_capacity)
    {
        // A fresh owned block; an external one too small stays untouched.
        const uint64_t first = std::min(length, FirstGrowth);
        // Allocated before Replace frees the old block: if new throws, the members still describe
        // a block that exists.
        uint8_t* const block = new uint8_t[first];
        Replace(block, first, true);
    }
    Fill(parser, length, length);
}

void CmHTTPDataBlock::AppendData(CmHTTPParser& parser, uint64_t length)
{
    // Written as a subtraction because m_length + length could overflow. The first test keeps the
    // subtraction from wrapping when the maximum was lowered below the present length. With 60
    // bytes held and a maximum of 100, 50 more are refused, as 50 > 40.
    if (m_length > m_maximumLength || length > m_maximumLength - m_length)
        throw CmHTTPError(QM_LOCATION,
                          "Error receiving " + std::to_string(length) + " bytes after " + std::to_string(m_length) +
                              ": more than the maximum of " + std::to_string(m_maximumLength) + " bytes!",
                          CmHTTPError::ParserError);
    Fill(parser, m_length + length, m_maximumLength);
}

void CmHTTPDataBlock::Fill(CmHTTPParser& parser, uint64_t end, uint64_t limit)
{
    uint64_t received = m_length;
    try
    {
        while (received < end)
        {
            // ReceiveData passes the length as the limit, AppendData the maximum. An empty block
            // starts with at most FirstGrowth bytes; a full one of 65536 with a limit of 100000
            // grows to 100000, not to 131072.
            if (received == m_capacity)
            {
                // The block is full of data that did arrive: at most that much again is added.
                const uint64_t capacity = std::min(limit, std::max(m_capacity * 2, std::min(end, FirstGrowth)));
                uint8_t* const block = new uint8_t[capacity];
                // An empty block may have a null m_data, which memcpy must not be given even for 0
                // bytes.
                if (received > 0)
                    std::memcpy(block, m_data, received);
                Replace(block, capacity, true);
            }
            const uint64_t piece = std::min(end, m_capacity) - received;
            uint64_t missing = piece;
            try
            {
                parser.MatchOCTETS(missing, m_data + received);
            }
            catch (...)
            {
                // MatchOCTETS leaves in `missing` what it could not read: of a piece of 65536 with
                // 65436 missing, 100 bytes count as received.
                received += piece - missing;
                throw;
            }
            received += piece;
        }
    }
    catch (...)
    {
        m_length = received;
        throw;
    }
    m_length = end;
}
} // namespace NmHTTP
