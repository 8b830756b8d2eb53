/*
 * Sends and reads the 8-byte header that starts a request, turns its identifier into an object of
 * the matching class, and reads whole requests from a stream. Reading keeps a fixed order: a plain
 * request takes the header, the optional admit callback sees it, the identifier picks the class,
 * and the new object reads the body. Header and body pass through one counting stream, so a single
 * size bound covers both.
 */
#include "Database/Protocol/Request.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Protocol/BankRequests.h"
#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/ConfigurationRequests.h"
#include "Database/Protocol/CursorRequests.h"
#include "Database/Protocol/DumpRequest.h"
#include "Database/Protocol/InfoRequests.h"
#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/RecordRequests.h"
#include "Database/Protocol/StickerListRequest.h"
#include "Database/Protocol/StickerRequests.h"
#include "Database/Protocol/TableRequests.h"
#include "Database/ClientErrors/RequestError.h"

#include "Primitives/Common/Location.h"

#include <string>

namespace NmDatabase
{
namespace
{
// Counts what one request brings and refuses it past MaximumRequest, whatever its parts announce.
class CmBoundedInput : public NmCommon::ImInputStream
{
public:
    explicit CmBoundedInput(NmCommon::ImInputStream& input)
        : m_input(&input)
    {
    }

    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override
    {
        // Judges the size asked for, before reading. With 1073741820 bytes counted 4 are left, so
        // asking for 8 is refused even if the stream holds fewer. Subtracting avoids the overflow
        // that m_count + size could have, and cannot wrap while the count stays within the
        // maximum.
        if (size > CmRequest::MaximumRequest - m_count)
            throw CmRequestError(QM_LOCATION,
                                 "No request larger than " + std::to_string(CmRequest::MaximumRequest) +
                                     " bytes is allowed!",
                                 CmRequestError::MalformedKind);
        const uint64_t got = m_input->Read(buffer, size, mode);
        // Counts what arrived, not what was asked for, so short reads that are repeated do not use
        // up the bound twice.
        m_count += got;
        return got;
    }

private:
    // Not owned; it must outlive this object.
    NmCommon::ImInputStream* m_input;
    uint64_t m_count = 0;
};
} // namespace

CmRequest::CmRequest(uint16_t id)
{
    // Fills bytes 0 and 1 only. The other six stay zero from the member's initializer and go out
    // that way.
    StoreNet16(m_header.data(), id);
}

CmRequest::~CmRequest() = default;

uint16_t CmRequest::GetId() const
{
    return LoadNet16(m_header.data());
}

bool CmRequest::SendRequest(ImBlockingOutputStream& output)
{
    try
    {
        // The header has no progress of its own: this returns true or throws, never false.
        // Subclasses that resume must therefore remember that it is out.
        output.WriteBytes(m_header.data(), m_header.size());
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmRequestError(QM_LOCATION, "Error sending request header!", CmRequestError::SendKind, error);
    }
}

bool CmRequest::ReceiveRequest(ImBlockingInputStream& input)
{
    try
    {
        // Overwrites the identifier as well, which is why a plain request does this and the real
        // class is made afterwards.
        input.ReadBytes(m_header.data(), m_header.size());
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmRequestError(QM_LOCATION, "Error receiving request header!", CmRequestError::ReceiveKind, error);
    }
}

// The one place where an identifier gets its class. A new one needs a case here, and LastId must
// rise if it is larger than 122.
std::unique_ptr<CmRequest> CmRequest::RequestFromId(uint16_t id)
{
    switch (id)
    {
    case 0: return std::make_unique<CmRequestVersion>();
    // Where several identifiers share a class the number is handed on, since the class alone does
    // not tell them apart: 1 and 119 both make a CmRequestInfo.
    case 1:
    case 2:
    case 3:
    case 4:
    case 9:
    case 23:
    case 50:
    case 55:
    case 57:
    case 58:
    case 66:
    case 100:
    case 101:
    case 102:
    case 103:
    case 108:
    case 112:
    case 113:
    case 114:
    case 117:
    case 119: return std::make_unique<CmRequestInfo>(id);
    case 5: return std::make_unique<CmRequestAddBank>();
    case 6: return std::make_unique<CmRequestRemoveBank>();
    case 8:
    case 56: return std::make_unique<CmRequestByteArray>(id);
    case 11: return std::make_unique<CmRequestListTableNames>();
    case 13: return std::make_unique<CmRequestOpenTable>();
    case 14: return std::make_unique<CmRequestCloseTable>();
    case 15: return std::make_unique<CmRequestDeleteTable>();
    case 16: return std::make_unique<CmRequestOpenTableDump>();
    case 17: return std::make_unique<CmRequestCloseTableDump>();
    case 18:
    case 19:
    case 20: return std::make_unique<CmRequestTableDumpInfo>(id);
    case 21:
    case 22:
    case 24:
    case 27:
    case 28:
    case 68:
    case 70:
    case 109: return std::make_unique<CmRequestTableInfo>(id);
    case 25: return std::make_unique<CmRequestGetMetaDataOfTable>();
    case 26: return std::make_unique<CmRequestSetMetaDataOfTable>();
    case 32: return std::make_unique<CmRequestOpenCursor>();
    case 33: return std::make_unique<CmRequestCloseCursor>();
    case 36:
    case 37:
    case 38:
    case 39:
    case 45:
    case 106:
    case 107: return std::make_unique<CmRequestCursorInfo>(id);
    case 40: return std::make_unique<CmRequestMoveFirst>();
    case 41: return std::make_unique<CmRequestMoveLast>();
    case 42: return std::make_unique<CmRequestMovePrevious>();
    case 43: return std::make_unique<CmRequestMoveNext>();
    case 44: return std::make_unique<CmRequestMoveTo>();
    case 46: return std::make_unique<CmRequestGetRecords>();
    // 47 has no case, because add record requests come only nested inside this one; alone it ends
    // in the default branch.
    case 48: return std::make_unique<CmRequestAddRecords>();
    case 49: return std::make_unique<CmRequestVerifyDirectoryAsBank>();
    case 51: return std::make_unique<CmRequestSetMasterPasswordOfBank>();
    case 52: return std::make_unique<CmRequestMoveTableToOtherBank>();
    case 53: return std::make_unique<CmRequestMoveAllTablesToOtherBank>();
    case 54: return std::make_unique<CmRequestEncryptTable>();
    case 59: return std::make_unique<CmRequestMakeTableArchiveOfOtherTable>();
    case 60: return std::make_unique<CmRequestSignTable>();
    case 61: return std::make_unique<CmRequestVerifyDirectoryExistence>();
    case 62: return std::make_unique<CmRequestVerifyDirectoryAsNewBank>();
    case 63:
    case 64: return std::make_unique<CmRequestColumnTimeRanges>(id);
    case 65: return std::make_unique<CmRequestColumnTimeRangesInTimeRange>();
    case 67: return std::make_unique<CmRequestCreateLocalArchiveOfTable>();
    case 72: return std::make_unique<CmRequestOpenSticker>();
    case 74: return std::make_unique<CmRequestDeleteSticker>();
    case 110: return std::make_unique<CmRequestGetColumnType>();
    case 115: return std::make_unique<CmRequestSetStickers>();
    case 116: return std::make_unique<CmRequestGetStickerSize>();
    case 118: return std::make_unique<CmRequestGetConfigurationOfTable>();
    case 120: return std::make_unique<CmRequestApplyBankDescription>();
    case 121: return std::make_unique<CmRequestApplyTableConfiguration>();
    case 122: return std::make_unique<CmRequestApplyStorageConfiguration>();
    default:
        throw CmRequestError(QM_LOCATION, "Received request header with unknown identification!",
                             CmRequestError::MalformedKind);
    }
}

std::unique_ptr<CmRequest> CmRequest::ReceiveFromStream(const SmClientInfo* clientInfo, NmCommon::ImInputStream& input,
                                                        const std::function<void(const CmRequest&)>& admit)
{
    // Made anew for each call, so the count starts at 0 with every request and includes the 8
    // header bytes.
    CmBoundedInput bounded(input);
    NetworkBlockingInputStream adapter(bounded);
    CmRequest header;
    header.ReceiveRequest(adapter);
    // Set before admit runs, so that the callback can decide by client as well as by identifier.
    header.SetClientInfo(clientInfo);
    if (admit)
        admit(header);
    // An unknown identifier throws here, after admit, with the body still unread in the stream.
    // Only the identifier is passed on, so reserved bytes of the received header are not kept.
    std::unique_ptr<CmRequest> request = RequestFromId(header.GetId());
    request->SetClientInfo(clientInfo);
    // There is no second try: false means that the body did not complete in this one call, and the
    // partly filled request is dropped.
    if (!request->ReceiveRequest(adapter))
        throw CmDatabaseError(QM_LOCATION,
                              "Request type " + std::to_string(header.GetId()) + ": Did not deserialize all data", 0);
    return request;
}
} // namespace NmDatabase
