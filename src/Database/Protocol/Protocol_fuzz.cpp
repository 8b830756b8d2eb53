// Bytes from a peer, as requests to the server or as responses to a client, delivered in pieces
// of the sizes the input chooses: whatever they hold, reading ends in the system's own error,
// never a crash, a hang or an allocation the bytes did not pay for.
#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/CompositeResponses.h"
#include "Database/Protocol/DatabaseResponses.h"
#include "Database/Protocol/FixedResponses.h"
#include "Database/Protocol/ListResponses.h"
#include "Database/Protocol/RecordResponses.h"
#include "Database/Protocol/Request.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/InputStream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// Hands out the rest of the input in pieces whose sizes come from the input's first bytes.
class CmPieceStream : public NmCommon::ImInputStream
{
public:
    CmPieceStream(const uint8_t* data, size_t size, const uint8_t* pieces, size_t pieceCount)
        : m_data(data)
        , m_size(size)
        , m_pieces(pieces)
        , m_pieceCount(pieceCount)
    {
    }

    uint64_t Read(void* buffer, uint64_t size, stream_mode_t) override
    {
        const uint64_t piece = m_pieceCount == 0 ? size : uint64_t(m_pieces[m_next++ % m_pieceCount]) * 97 + 1;
        const uint64_t n = std::min({size, piece, uint64_t(m_size - m_position)});
        std::copy(m_data + m_position, m_data + m_position + n, static_cast<uint8_t*>(buffer));
        m_position += n;
        return n;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
    const uint8_t* m_pieces;
    size_t m_pieceCount;
    size_t m_next = 0;
};

using CmFactory = std::function<std::unique_ptr<NmDatabase::CmResponse>()>;

template <class Response> CmFactory Make()
{
    return [] { return std::make_unique<Response>(); };
}

const std::vector<CmFactory>& Responses()
{
    using namespace NmDatabase;
    static const std::vector<CmFactory> factories = {
        Make<CmResponseVersion>(),
        Make<CmResponseSuccess>(),
        Make<CmResponseInteger>(),
        Make<CmResponseTimeStamp>(),
        Make<CmResponseTable>(),
        Make<CmResponseCursor>(),
        Make<CmResponseDump>(),
        Make<CmResponseDiskUsage>(),
        Make<CmResponseConfigurationOfTable>(),
        Make<CmResponseFailure>(),
        Make<CmResponseStringList>(),
        Make<CmResponseTimeSliceList>(),
        Make<CmResponseTimeSliceListExt>(),
        Make<CmResponseEvent>(),
        Make<CmResponseChunk>(),
        Make<CmResponseArchiveProgressInfo>(),
        Make<CmResponseRepairInfo>(),
        Make<CmResponseBankInfo>(),
        Make<CmResponseBankStatus>(),
        Make<CmResponseFilesystemDiskUsage>(),
        Make<CmResponseBankInfoList>(),
        Make<CmResponseFilesystemDiskUsageList>(),
        Make<CmResponseStringListList>(),
        Make<CmResponseBankStatusList>(),
        Make<CmResponseRecord>(),
        Make<CmResponseRecords>(),
    };
    return factories;
}
} // namespace

// Byte 0: even a request, odd a response class by its value; byte 1: how many piece sizes
// follow (at most 8); then the piece sizes, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t pieceCount = std::min<size_t>(data[1], 8);
    if (size < 2 + pieceCount)
        return 0;
    CmPieceStream stream(data + 2 + pieceCount, size - 2 - pieceCount, data + 2, pieceCount);
    try
    {
        if (data[0] % 2 == 0)
            NmDatabase::CmRequest::ReceiveFromStream(nullptr, stream);
        else
        {
            const auto response = Responses()[(data[0] / 2) % Responses().size()]();
            NmDatabase::NetworkBlockingInputStream input(stream);
            NmDatabase::CmResponse header;
            header.ReceiveResponse(input);
            response->ReceiveResponse(input);
        }
    }
    catch (const NmError::CmError&)
    {
    }
    return 0;
}
