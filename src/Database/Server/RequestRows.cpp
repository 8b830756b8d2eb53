/*
 * Turns a decoded request into a client call and the client's result into a response. A static
 * map, filled by three functions grouped by subject, ties a 16-bit request id to an optional
 * number and a handler taking the client and the request. A handler checks the request's class,
 * unpacks its fields, calls the client and wraps what comes back in a CmResponse subclass; a
 * handler that throws yields no response. The small helpers at the top do the class check, the
 * field access and the wrapping, so most handlers stay a few lines long. FindRequestRow is the
 * lookup into that map, and two tolerant parsers for event text close the file.
 */
#include "Database/Server/RequestRows.h"

#include "Database/Protocol/BankRequests.h"
#include "Database/Protocol/CompositeResponses.h"
#include "Database/Protocol/ConfigurationRequests.h"
#include "Database/Protocol/CursorRequests.h"
#include "Database/Protocol/DatabaseResponses.h"
#include "Database/Protocol/DumpRequest.h"
#include "Database/Protocol/FixedResponses.h"
#include "Database/Protocol/InfoRequests.h"
#include "Database/Protocol/ListResponses.h"
#include "Database/Protocol/RecordRequests.h"
#include "Database/Protocol/RecordResponses.h"
#include "Database/Protocol/StickerListRequest.h"
#include "Database/Protocol/StickerRequests.h"
#include "Database/Protocol/TableRequests.h"
#include "Database/ClientErrors/RequestError.h"
#include "Database/Server/DirectRequestHandler.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <cctype>
#include <charconv>
#include <map>
#include <vector>

namespace NmDatabase
{
namespace
{
using response_t = std::unique_ptr<CmResponse>;
using client_t = ImDirectRequestHandler;

// The request as the class its identifier names; a request of another class is refused
// rather than read through the wrong fields.
template <class Request> const Request& As(const CmRequest& request)
{
    // The pointer form of dynamic_cast gives null on a mismatch, where the reference form would
    // throw std::bad_cast; that way the caller sees a CmRequestError of the malformed kind.
    const auto* typed = dynamic_cast<const Request*>(&request);
    if (typed == nullptr)
        throw CmRequestError(QM_LOCATION, "Request error: request of an unexpected class!",
                             CmRequestError::MalformedKind);
    return *typed;
}

// Stands for "done" when called without a value. Rows with a yes or no result, such as the cursor
// moves, put 1 or 0 in the same response class, while other yes or no questions go through
// Integer, so a client has to know which class a given request answers with.
response_t Success(uint64_t value = 0)
{
    return std::make_unique<CmResponseSuccess>(value);
}

response_t Integer(uint64_t value)
{
    return std::make_unique<CmResponseInteger>(value, 0);
}

// Takes addresses so that a missing second stamp can be told from a real one: it is null for rows
// that report a single time. Callers pass addresses of their own locals, so the pointers are good
// during this call and not afterwards.
response_t Stamps(const NmTimeStamp::CmTimeStamp* first, const NmTimeStamp::CmTimeStamp* second = nullptr)
{
    return std::make_unique<CmResponseTimeStamp>(
        std::array<const NmTimeStamp::CmTimeStamp*, CmResponseTimeStamp::Count>{first, second});
}

template <class Texts> response_t Strings(const Texts& texts)
{
    return std::make_unique<CmResponseStringList>(texts.begin(), texts.end());
}

response_t OneString(const std::string& text)
{
    return std::make_unique<CmResponseStringList>(std::vector<std::string>{text});
}

// Builds one Element from each entry, in the order of the entries, then hands the elements over to
// a List. An empty input gives a List built from an empty vector, not a null response.
template <class List, class Element, class Entries> response_t ListOf(const Entries& entries)
{
    std::vector<std::unique_ptr<Element>> elements;
    for (const auto& entry : entries)
        elements.push_back(std::make_unique<Element>(entry));
    return std::make_unique<List>(std::move(elements));
}

// Cursor and table handles travel as unsigned 32-bit numbers and are the server client's signed ones.
int32_t Handle(uint32_t wire)
{
    // Keeps the bit pattern, so wire value 4294967295 becomes -1. The rows that open tables and
    // cursors cast the other way, which makes a handle survive the round trip unchanged.
    return static_cast<int32_t>(wire);
}

NmFile::CmDirectory Directory(const std::string& text)
{
    return NmFile::CmDirectory(text);
}

// Unpacks the column ids that travel as packed 4-byte big-endian numbers in part 0. The count is
// the byte length divided by 4, rounded down: 8 bytes give two ids, and 10 bytes also give two,
// with the last 2 bytes ignored.
std::vector<uint32_t> ColumnIds(const CmRequestGetRecords& request)
{
    const std::string& bytes = request.GetPart(0);
    std::vector<uint32_t> ids(bytes.size() / 4);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        // Reading through uint8_t matters because plain char may be signed, and a byte such as
        // 0x80 would then spread its sign bit over the higher bytes. The bytes 00 00 01 02 come
        // out as 256 + 2 = 258.
        const auto* at = reinterpret_cast<const uint8_t*>(bytes.data()) + 4 * i;
        ids[i] = (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
    }
    return ids;
}

// Reads one record per requested column id, together with two time slices per id that the client
// fills in through pointers. Ids, entries, slices and the records of the response stay parallel:
// position i means the same column in each of them.
response_t GetRecords(client_t& client, const CmRequest& request)
{
    const auto& typed = As<CmRequestGetRecords>(request);
    const std::vector<uint32_t> ids = ColumnIds(typed);
    // Sized once, before pointers into it are taken. Growing this vector later would move its
    // elements and leave the entries pointing at freed memory. Entry i uses slots 2i and 2i + 1,
    // so the third id, at index 2, has slots 4 and 5.
    std::vector<NmTimeStamp::CmTimeSlice> slices(2 * ids.size());
    std::vector<SmRecordRequest> entries(ids.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        entries[i].m_previousSlice = &slices[2 * i];
        entries[i].m_nextSlice = &slices[2 * i + 1];
    }
    // The records the cursor hands back are ours, whether or not the call completes.
    struct SmOwned
    {
        // A reference, not a copy, because the record pointers are filled in after the guard is
        // created. The guard is declared after the entries and is therefore destroyed before them,
        // while they can still be walked.
        std::vector<SmRecordRequest>& entries;
        ~SmOwned()
        {
            for (auto& entry : entries)
                delete entry.m_record;
        }
    } owned{entries};
    client.GetRecords(Handle(typed.GetNet32(CmRequestGetRecords::CursorHandle)), ids, entries);
    std::vector<std::unique_ptr<CmResponseRecord>> records;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].m_record == nullptr)
        {
            // An id without a record keeps its place as a null element. Skipping it would shift
            // the later records against the ids the requester sent.
            records.push_back(nullptr);
            continue;
        }
        // Ownership moves in two steps: the unique_ptr takes the record, then the entry is cleared
        // so that the guard does not delete it a second time. Records not yet reached by the loop
        // still belong to the guard if building a response throws.
        std::unique_ptr<CmRecord> record(entries[i].m_record);
        entries[i].m_record = nullptr;
        records.push_back(std::make_unique<CmResponseRecord>(std::move(record), slices[2 * i], slices[2 * i + 1]));
    }
    return std::make_unique<CmResponseRecords>(std::move(records));
}

// Passes the request's own records on by pointer instead of copying them, which is why the const
// has to be cast away. The request must therefore stay alive until the client call returns. The
// flag is brought to exactly 1 or 0 for the client's byte-sized field.
response_t AddRecords(client_t& client, const CmRequest& request)
{
    const auto& typed = As<CmRequestAddRecords>(request);
    std::vector<SmRecordToAdd> records;
    for (const auto& [record, flag] : typed.GetRecords())
        records.push_back({const_cast<CmRecord*>(record), static_cast<uint8_t>(flag ? 1 : 0)});
    client.AddRecords(Handle(typed.GetCursorHandle()), records, typed.GetColumnIds());
    return Success();
}

// Lists a table's data files for the time slice between the request's two values, grouped by
// directory. Each group is a string list whose first element is the directory and whose remaining
// elements are file names within it.
response_t GetDataFiles(client_t& client, const CmRequest& request)
{
    const auto& typed = As<CmRequestTableInfo>(request);
    std::list<NmFile::CmFile> files;
    client.GetDataFilesOfTable(Handle(typed.GetNet32(CmRequestTableInfo::TableHandle)), files,
                               NmTimeStamp::CmTimeSlice(typed.GetTimeStamp(CmRequestTableInfo::FirstValue),
                                                        typed.GetTimeStamp(CmRequestTableInfo::SecondValue)));
    // One list per directory, in the order the directories first appear.
    std::vector<std::vector<std::string>> groups;
    std::map<std::string, size_t> groupOf;
    for (const auto& file : files)
    {
        const std::string directory = file.GetDirectoryPath();
        // emplace inserts the index the next group would get, and leaves the stored index alone if
        // the directory is already known. For /a/x, /b/y, /a/z the indexes are 0, 1, 0, giving the
        // groups {/a, x, z} and {/b, y}.
        const auto found = groupOf.emplace(directory, groups.size());
        // A fresh insertion means the group does not exist yet. It has to be appended before the
        // file name is added below, since the stored index equals the size of groups until then.
        if (found.second)
            groups.push_back({directory});
        groups[found.first->second].push_back(file.GetName());
    }
    return ListOf<CmResponseStringListList, CmResponseStringList>(groups);
}

// Serves both updating and creating a sticker: mode 0 updates, mode 1 creates, and another mode
// throws before the client is called. Both paths pass part 0 and the same sticker, made from part
// 1 and the begin and end stamps.
response_t OpenSticker(client_t& client, const CmRequest& request)
{
    const auto& typed = As<CmRequestOpenSticker>(request);
    const SmSticker sticker{typed.GetPart(1), typed.GetTimeStamp(CmRequestOpenSticker::Begin),
                            typed.GetTimeStamp(CmRequestOpenSticker::End)};
    switch (typed.GetNet16(CmRequestOpenSticker::Mode))
    {
    case 0: client.UpdateSticker(typed.GetPart(0), sticker); break;
    case 1: client.CreateSticker(typed.GetPart(0), sticker); break;
    default: throw NmError::CmIntegrityError(QM_LOCATION, "Request error: create mode invalid!", 0);
    }
    return Success();
}

// The request has a single text field, so bank and password share it, separated by the first
// newline. For "main\nab\ncd" the bank is "main" and the password is "ab\ncd", later newlines
// being part of the password. Without a newline both are passed on empty and the client still
// decides.
response_t IsBankMasterPasswordValid(client_t& client, const CmRequest& request)
{
    const std::string& text = As<CmRequestInfo>(request).GetPart(CmRequestInfo::Text);
    const size_t split = text.find('\n');
    const std::string bank = split == std::string::npos ? std::string() : text.substr(0, split);
    const std::string password = split == std::string::npos ? std::string() : text.substr(split + 1);
    // The client takes the password first and the bank second, the reverse of their order in the
    // text. Both are strings, so the compiler would not notice a swap.
    return Integer(client.IsBankMasterPasswordValid(password, bank) ? 1 : 0);
}

// Regroups the request's tables into the client's list of name and sticker pairs, in the same
// order, and hands them over in one call rather than one call per table.
response_t SetStickers(client_t& client, const CmRequest& request)
{
    client_table_stickers_t stickers;
    for (auto& table : As<CmRequestSetStickers>(request).GetTables())
        stickers.emplace_back(std::move(table.tableName), std::move(table.stickers));
    client.SetStickers(stickers);
    return Success();
}

// Shorthands for the rows below: the request's fields by class.
const CmRequestInfo& Info(const CmRequest& r)
{
    return As<CmRequestInfo>(r);
}
// Returns a reference rather than a copy, as CursorText and Part do, so the result should not be
// kept beyond the request it was read from.
const std::string& InfoText(const CmRequest& r)
{
    return Info(r).GetPart(CmRequestInfo::Text);
}
const CmRequestTableInfo& TableInfo(const CmRequest& r)
{
    return As<CmRequestTableInfo>(r);
}
int32_t TableHandleOf(const CmRequest& r)
{
    return Handle(TableInfo(r).GetNet32(CmRequestTableInfo::TableHandle));
}
const CmRequestCursorInfo& CursorInfo(const CmRequest& r)
{
    return As<CmRequestCursorInfo>(r);
}
int32_t CursorHandleOf(const CmRequest& r)
{
    return Handle(CursorInfo(r).GetNet32(CmRequestCursorInfo::CursorHandle));
}
// The field is 64 bits wide on the wire but the client calls take 32, so the upper half is
// dropped: 0x100000005 becomes 5.
uint32_t CursorValueOf(const CmRequest& r)
{
    return static_cast<uint32_t>(CursorInfo(r).GetNet64(CmRequestCursorInfo::Value));
}
const std::string& CursorText(const CmRequest& r)
{
    return CursorInfo(r).GetPart(CmRequestCursorInfo::Text);
}
std::string ByteText(const CmRequest& r)
{
    return As<CmRequestByteArray>(r).GetPart(CmRequestByteArray::Bytes);
}
// Repeats the class check on each call, so a row that reads two parts through it checks the same
// request twice. Rows that need more fields keep the typed reference instead.
template <class Request> const std::string& Part(const CmRequest& r, size_t index)
{
    return As<Request>(r).GetPart(index);
}

// Shared by the four moves that need just a cursor handle and a 32-bit id. It casts to the common
// base CmFixedPartRequest and reads by raw offset, the handle at byte 0 and the id at byte 4, so a
// request class used here must keep that layout. The check is looser than elsewhere, as it accepts
// whatever derives from that base.
template <class Move> response_t MoveRow(const CmRequest& r, Move move)
{
    const auto& typed = As<CmFixedPartRequest>(r);
    return Success(move(Handle(typed.GetNet32(0)), typed.GetNet32(4)) ? 1 : 0);
}

using rows_t = std::map<uint16_t, SmRequestRow>;

// Fills in the rows for events, banks, directories and applied configuration. Keys must stay
// unique across the three filling functions: assignment through operator[] replaces an existing
// row without complaint.
void AddEventAndBankRows(rows_t& rows)
{
    // The key is the request id and the number inside the braces is a separate value, here 88 for
    // request 1. The two coincide in row 11 merely by chance, and numbers may repeat: rows 49 and
    // 62 both hold 55, so a number does not identify a row.
    rows[1] = {88, [](client_t& c, const CmRequest& r)
               {
                   c.StartListeningForEvents(static_cast<uint32_t>(Info(r).GetNet64(CmRequestInfo::Value)),
                                             ReadEventNumbers(InfoText(r)));
                   return Integer(0);
               }};
    // The comma runs the client call first, drops its result and then builds the response. It
    // keeps calls without an answer to one expression, and a throwing call never reaches Success.
    // Many rows below use the same form.
    rows[2] = {89, [](client_t& c, const CmRequest&) { return c.StopListeningForEvents(), Success(); }};
    rows[4] = {3, [](client_t& c, const CmRequest&) { return Strings(c.ListBanks()); }};
    rows[5] = {4, [](client_t& c, const CmRequest& r)
               {
                   const auto& typed = As<CmRequestAddBank>(r);
                   c.AddBank({typed.GetPart(0), typed.GetPart(1), typed.GetPart(2),
                              typed.GetFlag16(CmRequestAddBank::Flag), typed.GetNet16(CmRequestAddBank::Number)});
                   return Success();
               }};
    rows[6] = {5, [](client_t& c, const CmRequest& r)
               {
                   const auto& typed = As<CmRequestRemoveBank>(r);
                   c.RemoveBank(typed.GetPart(0), typed.GetFlag16(CmRequestRemoveBank::Flag));
                   return Success();
               }};
    // The bank is taken from a byte array request, unlike most rows with a single text, which use
    // CmRequestInfo. Row 56 does the same; reading either through InfoText would be refused as the
    // wrong class.
    rows[8] = {7, [](client_t& c, const CmRequest& r)
               {
                   const SmBankDiskUsage usage = c.GetDiskUsageOfBank(ByteText(r));
                   return std::make_unique<CmResponseDiskUsage>(usage.m_usedBytes, usage.m_availableBytes,
                                                                usage.m_tableBytes);
               }};
    rows[9] = {9, [](client_t& c, const CmRequest&)
               { return std::make_unique<CmResponseArchiveProgressInfo>(c.GetArchiveProgressInfo()); }};
    rows[11] = {11, [](client_t& c, const CmRequest& r)
                {
                    const auto& typed = As<CmRequestListTableNames>(r);
                    // The client's container is copied into a vector of strings before it is
                    // wrapped, keeping the order in which the client lists the names.
                    const auto names =
                        c.ListTableNames(Directory(typed.GetPart(0)), typed.GetFlag16(CmRequestListTableNames::Flag));
                    return Strings(std::vector<std::string>(names.begin(), names.end()));
                }};
    rows[49] = {55, [](client_t& c, const CmRequest& r)
                {
                    const auto& typed = As<CmRequestVerifyDirectoryAsBank>(r);
                    return Success(c.VerifyDirectoryAsBank(Directory(typed.GetPart(0)),
                                                           typed.GetFlag16(CmRequestVerifyDirectoryAsBank::Flag)));
                }};
    rows[50] = {56, [](client_t& c, const CmRequest& r) { return Strings(c.ListDirectories(Directory(InfoText(r)))); }};
    rows[51] = {58, [](client_t& c, const CmRequest& r)
                {
                    c.SetMasterPasswordOfBank(Directory(Part<CmRequestSetMasterPasswordOfBank>(r, 0)),
                                              Part<CmRequestSetMasterPasswordOfBank>(r, 1));
                    return Success();
                }};
    rows[52] = {59, [](client_t& c, const CmRequest& r)
                {
                    const auto& typed = As<CmRequestMoveTableToOtherBank>(r);
                    c.MoveTableToOtherBank(typed.GetPart(0), Directory(typed.GetPart(1)), typed.GetPart(2),
                                           typed.GetPart(3), typed.GetNet16(CmRequestMoveTableToOtherBank::Number),
                                           typed.GetFlag16(CmRequestMoveTableToOtherBank::Flag));
                    return Success();
                }};
    rows[53] = {60, [](client_t& c, const CmRequest& r)
                {
                    c.MoveAllTablesToOtherBank(Directory(Part<CmRequestMoveAllTablesToOtherBank>(r, 0)),
                                               Directory(Part<CmRequestMoveAllTablesToOtherBank>(r, 1)));
                    return Success();
                }};
    rows[55] = {62, [](client_t& c, const CmRequest&)
                { return std::make_unique<CmResponseRepairInfo>(c.GetRepairInfo()); }};
    rows[56] = {63, [](client_t& c, const CmRequest& r) { return c.TriggerArchivingOfBank(ByteText(r)), Success(); }};
    rows[57] = {64, [](client_t& c, const CmRequest& r) { return c.MakeDirectory(Directory(InfoText(r))), Success(); }};
    rows[58] = {65, [](client_t& c, const CmRequest&) {
                    return ListOf<CmResponseFilesystemDiskUsageList, CmResponseFilesystemDiskUsage>(
                        c.ListFilesystemDiskUsage());
                }};
    rows[61] = {
        68, [](client_t& c, const CmRequest& r)
        { return Success(c.VerifyDirectoryExistence(Directory(Part<CmRequestVerifyDirectoryExistence>(r, 0)))); }};
    rows[62] = {
        55, [](client_t& c, const CmRequest& r)
        { return Success(c.VerifyDirectoryAsNewBank(Directory(Part<CmRequestVerifyDirectoryAsNewBank>(r, 0)))); }};
    rows[66] = {70, [](client_t& c, const CmRequest& r)
                { return Integer(c.Client_HasTables(Directory(InfoText(r))) ? 1 : 0); }};
    rows[101] = {83, [](client_t& c, const CmRequest&)
                 { return ListOf<CmResponseBankStatusList, CmResponseBankStatus>(c.ListBankStatus()); }};
    rows[102] = {71, [](client_t& c, const CmRequest& r)
                 { return Integer(c.BankHasData(Directory(InfoText(r))) ? 1 : 0); }};
    rows[113] = {91, [](client_t& c, const CmRequest&) { return c.ServerStopping(), Success(); }};
    // Handlers too long for a lambda are plain functions of the same signature, named directly in
    // the row.
    rows[114] = {86, IsBankMasterPasswordValid};
    // This row and the next three, which apply a certificate, a bank description, a table
    // configuration and a storage configuration, share the number 10. Their ids alone tell them
    // apart.
    rows[119] = {10, [](client_t& c, const CmRequest& r) { return c.ApplyCertificate(InfoText(r)), Success(); }};
    rows[120] = {10, [](client_t& c, const CmRequest& r)
                 {
                     c.ApplyBankDescription(Part<CmRequestApplyBankDescription>(r, 0),
                                            Part<CmRequestApplyBankDescription>(r, 1));
                     return Success();
                 }};
    rows[121] = {10, [](client_t& c, const CmRequest& r) {
                     return c.ApplyTableConfiguration(As<CmRequestApplyTableConfiguration>(r).GetConfiguration()),
                            Success();
                 }};
    rows[122] = {10, [](client_t& c, const CmRequest& r) {
                     return c.ApplyStorageConfiguration(As<CmRequestApplyStorageConfiguration>(r).GetEntries()),
                            Success();
                 }};
}

// Fills in the rows for tables, table dumps, column information and stickers. Requests address a
// table in two ways: by the handle that row 13 returns, or by name, and the request class of a row
// decides which one applies.
void AddTableRows(rows_t& rows)
{
    rows[13] = {17, [](client_t& c, const CmRequest& r)
                {
                    const auto& t = As<CmRequestOpenTable>(r);
                    // The client's signed handle is sent as an unsigned 32-bit number. Later
                    // requests bring it back in a TableHandle field, where Handle restores the
                    // signed value.
                    const int32_t handle =
                        c.OpenTable(t.GetNet16(CmRequestOpenTable::CreateMode), t.GetPart(0), Directory(t.GetPart(1)),
                                    t.GetPart(2), t.GetPart(3), t.GetNet16(CmRequestOpenTable::Number), t.GetPart(4));
                    return std::make_unique<CmResponseTable>(static_cast<uint32_t>(handle));
                }};
    // Closing a table holds no number, and neither does closing a dump in row 17 or a cursor in
    // row 33. Code that reads a row's number has to allow for it being empty.
    rows[14] = {std::nullopt, [](client_t& c, const CmRequest& r) {
                    return c.CloseTable(Handle(As<CmRequestCloseTable>(r).GetNet32(CmRequestCloseTable::TableHandle))),
                           Success();
                }};
    rows[15] = {18, [](client_t& c, const CmRequest& r)
                {
                    const auto& t = As<CmRequestDeleteTable>(r);
                    return Success(c.DeleteTable(t.GetPart(0), t.GetNet16(CmRequestDeleteTable::Number)) ? 1 : 0);
                }};
    rows[16] = {13, [](client_t& c, const CmRequest& r)
                {
                    const auto& t = As<CmRequestOpenTableDump>(r);
                    // One request opens either side of a dump, chosen by the Writer flag. The
                    // answer is just the 64-bit dump handle and does not say which side was
                    // opened, so the requester must remember it for closing.
                    const uint64_t dump = t.GetFlag16(CmRequestOpenTableDump::Writer)
                                              ? c.OpenTableDumpWriter(t.GetPart(0))
                                              : c.OpenTableDumpReader(t.GetPart(0));
                    return std::make_unique<CmResponseDump>(dump);
                }};
    rows[17] = {std::nullopt, [](client_t& c, const CmRequest& r)
                {
                    const auto& t = As<CmRequestCloseTableDump>(r);
                    const uint64_t dump = t.GetNet64(CmRequestCloseTableDump::DumpHandle);
                    // Kind 0 closes a reader and any other value a writer. The choice rests on
                    // what the requester sends, not on the handle, and has to match how the dump
                    // was opened. Part 1 and the flag matter only when a writer is closed.
                    if (t.GetNet16(CmRequestCloseTableDump::Kind) == 0)
                        c.CloseTableDumpReader(t.GetPart(0), dump);
                    else
                        c.CloseTableDumpWriter(t.GetPart(0), dump, t.GetPart(1),
                                               t.GetFlag16(CmRequestCloseTableDump::Flag));
                    return Success();
                }};
    rows[18] = {14, [](client_t& c, const CmRequest& r)
                {
                    const auto& t = As<CmRequestTableDumpInfo>(r);
                    return Integer(c.GetNumberOfChunksInTableDump(t.GetTableName(), t.GetDumpHandle()));
                }};
    // The return type is written out because the two returns have different types, which a lambda
    // cannot deduce on its own. Rows with a single kind of response leave the conversion to the
    // row's handler type.
    rows[19] = {15,
                [](client_t& c, const CmRequest& r) -> response_t
                {
                    const auto& t = As<CmRequestTableDumpInfo>(r);
                    client_chunk_ptr_t chunk = c.GetNextChunkOfTableDump(t.GetTableName(), t.GetDumpHandle());
                    // No chunk from the client is answered with a plain success instead of a chunk
                    // response, so the requester tells the two cases apart by the class of the
                    // response.
                    if (!chunk)
                        return Success();
                    return std::make_unique<CmResponseChunk>(std::move(chunk));
                }};
    rows[20] = {16, [](client_t& c, const CmRequest& r)
                {
                    const auto& t = As<CmRequestTableDumpInfo>(r);
                    // Stands in when the request carries no chunk, so the client is still called,
                    // with an empty one. It lives outside the conditional because the reference
                    // below may bind to it and must stay valid through the put.
                    CmChunk empty;
                    // The put reads the chunk, moving its read position; the request is done with it.
                    CmChunk& chunk = t.GetChunk() ? const_cast<CmChunk&>(*t.GetChunk()) : empty;
                    c.PutNextChunkOfTableDump(t.GetTableName(), t.GetDumpHandle(), chunk);
                    return Success();
                }};
    rows[21] = {24, [](client_t& c, const CmRequest& r) { return Strings(c.ListColumnNames(TableHandleOf(r))); }};
    rows[22] = {19, [](client_t& c, const CmRequest& r) { return Strings(c.GetDescriptionOfTable(TableHandleOf(r))); }};
    rows[23] = {20, [](client_t& c, const CmRequest& r)
                {
                    std::vector<SmTableDiskUsage> usage;
                    c.GetDiskUsageOfTable(InfoText(r), usage);
                    return ListOf<CmResponseBankInfoList, CmResponseBankInfo>(usage);
                }};
    rows[24] = {21,
                [](client_t& c, const CmRequest& r) { return OneString(c.GetArchiveSourceOfTable(TableHandleOf(r))); }};
    rows[25] = {22, [](client_t& c, const CmRequest& r)
                {
                    const auto& t = As<CmRequestGetMetaDataOfTable>(r);
                    return OneString(c.GetMetaDataOfTable(Handle(t.GetNet32(CmRequestGetMetaDataOfTable::TableHandle)),
                                                          t.GetPart(0)));
                }};
    rows[26] = {23, [](client_t& c, const CmRequest& r)
                {
                    const auto& t = As<CmRequestSetMetaDataOfTable>(r);
                    c.SetMetaDataOfTable(Handle(t.GetNet32(CmRequestSetMetaDataOfTable::TableHandle)), t.GetPart(0),
                                         t.GetPart(1));
                    return Success();
                }};
    rows[27] = {47, [](client_t& c, const CmRequest& r)
                { return c.BeginBufferingRecordsOfTable(TableHandleOf(r)), Success(); }};
    // 48; a failure of the write cursor itself answers 53 (see the handler).
    rows[28] = {48, [](client_t& c, const CmRequest& r)
                {
                    c.CommitRecordsOfTable(TableHandleOf(r), TableInfo(r).GetTimeStamp(CmRequestTableInfo::FirstValue));
                    return Success();
                }};
    rows[54] = {61, [](client_t& c, const CmRequest& r)
                {
                    const auto& t = As<CmRequestEncryptTable>(r);
                    c.EncryptTable(t.GetPart(0), t.GetPart(1), t.GetPart(2), t.GetNet32(CmRequestEncryptTable::Number));
                    return Success();
                }};
    rows[59] = {66, [](client_t& c, const CmRequest& r)
                {
                    c.MakeTableArchiveOfOtherTable(Part<CmRequestMakeTableArchiveOfOtherTable>(r, 0),
                                                   Part<CmRequestMakeTableArchiveOfOtherTable>(r, 1));
                    return Success();
                }};
    rows[60] = {67, [](client_t& c, const CmRequest& r)
                {
                    const auto& t = As<CmRequestSignTable>(r);
                    return c.SignTable(t.GetPart(0), t.GetFlag16(CmRequestSignTable::Flag)), Success();
                }};
    rows[63] = {69, [](client_t& c, const CmRequest& r)
                {
                    const auto& t = As<CmRequestColumnTimeRanges>(r);
                    client_time_slices_t ranges;
                    // Starts as false and travels next to the list, so the requester can tell an
                    // empty list with the mark set from one without it. Rows 64 and 65 follow the
                    // same pattern.
                    bool found = false;
                    c.GetTimeRangesOfColumn(Handle(t.GetNet32(CmRequestColumnTimeRanges::TableHandle)),
                                            t.GetPart(0).c_str(), t.GetFlag16(CmRequestColumnTimeRanges::Flag), ranges,
                                            found);
                    return std::make_unique<CmResponseTimeSliceList>(
                        std::vector<NmTimeStamp::CmTimeSlice>(ranges.begin(), ranges.end()), found);
                }};
    rows[64] = {69, [](client_t& c, const CmRequest& r)
                {
                    const auto& t = As<CmRequestColumnTimeRanges>(r);
                    client_time_slices_t ranges;
                    // The extended form fills a second list beside the ranges and sends both. It
                    // reads the same request class as row 63 but does not use that request's flag.
                    client_time_slices_t companions;
                    bool found = false;
                    c.GetTimeRangesOfColumnExt(Handle(t.GetNet32(CmRequestColumnTimeRanges::TableHandle)),
                                               t.GetPart(0).c_str(), ranges, companions, found);
                    return std::make_unique<CmResponseTimeSliceListExt>(
                        std::vector<NmTimeStamp::CmTimeSlice>(ranges.begin(), ranges.end()),
                        std::vector<NmTimeStamp::CmTimeSlice>(companions.begin(), companions.end()), found);
                }};
    rows[65] = {69, [](client_t& c, const CmRequest& r)
                {
                    const auto& t = As<CmRequestColumnTimeRangesInTimeRange>(r);
                    client_time_slices_t ranges;
                    bool found = false;
                    c.GetTimeRangesOfColumnInTimeRange(
                        Handle(t.GetNet32(CmRequestColumnTimeRangesInTimeRange::TableHandle)), t.GetPart(0).c_str(),
                        t.GetFlag16(CmRequestColumnTimeRangesInTimeRange::Flag),
                        NmTimeStamp::CmTimeSlice(t.GetTimeStamp(CmRequestColumnTimeRangesInTimeRange::Begin),
                                                 t.GetTimeStamp(CmRequestColumnTimeRangesInTimeRange::End)),
                        ranges, found);
                    return std::make_unique<CmResponseTimeSliceList>(
                        std::vector<NmTimeStamp::CmTimeSlice>(ranges.begin(), ranges.end()), found);
                }};
    rows[67] = {72, [](client_t& c, const CmRequest& r)
                { return OneString(c.CreateLocalArchiveOfTable(Part<CmRequestCreateLocalArchiveOfTable>(r, 0))); }};
    rows[68] = {73, [](client_t& c, const CmRequest& r)
                {
                    // FirstValue is read here as a number and counts as true only when it is
                    // exactly 1, so 2 means false. Rows 28, 70 and 109 read the same field as a
                    // time stamp. Row 108, by contrast, takes any nonzero value as true.
                    return c.ClearBufferOfTable(TableHandleOf(r),
                                                TableInfo(r).GetNet64(CmRequestTableInfo::FirstValue) == 1),
                           Success();
                }};
    rows[70] = {74, GetDataFiles};
    rows[72] = {76, OpenSticker};
    rows[74] = {77, [](client_t& c, const CmRequest& r) {
                    return c.DeleteSticker(Part<CmRequestDeleteSticker>(r, 0), Part<CmRequestDeleteSticker>(r, 1)),
                           Success();
                }};
    rows[100] = {82, [](client_t& c, const CmRequest& r) { return Integer(c.TableHasData(InfoText(r)) ? 1 : 0); }};
    rows[108] = {86, [](client_t& c, const CmRequest& r)
                 { return Integer(c.TableExists(InfoText(r), Info(r).GetNet64(CmRequestInfo::Value) != 0) ? 1 : 0); }};
    rows[109] = {87, [](client_t& c, const CmRequest& r)
                 {
                     return c.BreakSequenceOfTable(TableHandleOf(r),
                                                   TableInfo(r).GetTimeStamp(CmRequestTableInfo::FirstValue)),
                            Success();
                 }};
    rows[110] = {27, [](client_t& c, const CmRequest& r)
                 {
                     const auto& t = As<CmRequestGetColumnType>(r);
                     return Integer(static_cast<uint32_t>(c.GetTypeOfColumn(
                         Handle(t.GetNet32(CmRequestGetColumnType::TableHandle)), t.GetPart(0).c_str())));
                 }};
    rows[112] = {81, [](client_t& c, const CmRequest& r)
                 {
                     // Kept in a named local because Stamps needs an address, and the address of a
                     // temporary cannot be taken. The second stamp stays null.
                     const NmTimeStamp::CmTimeStamp earliest = c.GetEarliestMediaTime(InfoText(r));
                     return Stamps(&earliest);
                 }};
    rows[115] = {79, SetStickers};
    rows[116] = {78, [](client_t& c, const CmRequest& r) {
                     return Integer(
                         c.GetStickerSize(Part<CmRequestGetStickerSize>(r, 0), Part<CmRequestGetStickerSize>(r, 1)));
                 }};
    rows[118] = {92, [](client_t& c, const CmRequest& r)
                 {
                     SmTableBankCacheInformation configuration;
                     c.GetConfigurationOfTable(Part<CmRequestGetConfigurationOfTable>(r, 0), configuration);
                     return std::make_unique<CmResponseConfigurationOfTable>(configuration);
                 }};
}

// Fills in the rows for cursors. Row 32 opens a cursor on a table handle and returns the cursor
// handle that the other rows here expect, until row 33 closes it.
void AddCursorRows(rows_t& rows)
{
    rows[32] = {33, [](client_t& c, const CmRequest& r)
                {
                    const auto& t = As<CmRequestOpenCursor>(r);
                    const int32_t handle = c.OpenCursor(t.GetNet16(CmRequestOpenCursor::AccessMode),
                                                        Handle(t.GetNet32(CmRequestOpenCursor::TableHandle)));
                    return std::make_unique<CmResponseCursor>(static_cast<uint32_t>(handle));
                }};
    rows[33] = {std::nullopt, [](client_t& c, const CmRequest& r) {
                    return c.CloseCursor(
                               Handle(As<CmRequestCloseCursor>(r).GetNet32(CmRequestCloseCursor::CursorHandle))),
                           Success();
                }};
    rows[36] = {34, [](client_t& c, const CmRequest& r)
                {
                    const NmTimeStamp::CmTimeStamp current = c.GetCurrentTimeStampOfTableReadCursor(CursorHandleOf(r));
                    return Stamps(&current);
                }};
    rows[37] = {35, [](client_t& c, const CmRequest& r) {
                    // The cast to 32 bits comes before the widening to 64 in Integer. A signed -1
                    // would therefore go out as 4294967295 and not as 18446744073709551615, which
                    // is how a 32-bit reader on the other side gets -1 back.
                    return Integer(static_cast<uint32_t>(
                        c.GetColumnIdOfTableReadCursor(CursorHandleOf(r), CursorText(r).c_str())));
                }};
    rows[38] = {36, [](client_t& c, const CmRequest& r) {
                    return Integer(static_cast<uint32_t>(
                        c.GetColumnIdOfTableWriteCursor(CursorHandleOf(r), CursorText(r).c_str())));
                }};
    rows[39] = {44, [](client_t& c, const CmRequest& r)
                { return Integer(c.GetNumberOfSubRecordsOfCursor(CursorHandleOf(r), CursorValueOf(r))); }};
    // This row and the next three differ in nothing but the client method. The lambda may capture
    // the client by reference because MoveRow calls it before returning and does not store it.
    rows[40] = {37, [](client_t& c, const CmRequest& r)
                { return MoveRow(r, [&](int32_t h, uint32_t id) { return c.MoveFirst(h, id); }); }};
    rows[41] = {38, [](client_t& c, const CmRequest& r)
                { return MoveRow(r, [&](int32_t h, uint32_t id) { return c.MoveLast(h, id); }); }};
    rows[42] = {39, [](client_t& c, const CmRequest& r)
                { return MoveRow(r, [&](int32_t h, uint32_t id) { return c.MovePrevious(h, id); }); }};
    rows[43] = {40, [](client_t& c, const CmRequest& r)
                { return MoveRow(r, [&](int32_t h, uint32_t id) { return c.MoveNext(h, id); }); }};
    // Moving to a time does not go through MoveRow, since it needs a stamp and a seek mode besides
    // the handle and the column id. It answers in the same way, with 1 or 0 in a success response.
    rows[44] = {41, [](client_t& c, const CmRequest& r)
                {
                    const auto& t = As<CmRequestMoveTo>(r);
                    return Success(c.MoveTo(Handle(t.GetNet32(CmRequestMoveTo::CursorHandle)),
                                            t.GetNet32(CmRequestMoveTo::ColumnId),
                                            t.GetTimeStamp(CmRequestMoveTo::Stamp),
                                            t.GetNet16(CmRequestMoveTo::SeekMode))
                                       ? 1
                                       : 0);
                }};
    rows[45] = {42, [](client_t& c, const CmRequest& r)
                {
                    NmTimeStamp::CmTimeSlice slice;
                    c.GetTimeSliceOfCursor(CursorHandleOf(r), CursorValueOf(r), slice);
                    // The addresses point into the local slice, which lives until the response has
                    // been built.
                    return Stamps(&slice.GetBegin(), &slice.GetEnd());
                }};
    rows[46] = {46, GetRecords};
    rows[48] = {53, AddRecords};
    // Shares the number 35 with rows 37 and 107, which also ask the read cursor about its columns.
    rows[106] = {35, [](client_t& c, const CmRequest& r) {
                     return Integer(static_cast<uint32_t>(
                         c.GetColumnTypeByIdOfTableReadCursor(CursorHandleOf(r), CursorValueOf(r))));
                 }};
    rows[107] = {35, [](client_t& c, const CmRequest& r)
                 { return Strings(c.GetColumnNamesByTypeOfTheTableReadCursor(CursorHandleOf(r), CursorValueOf(r))); }};
}

// The three calls can run in any order because their ids do not overlap.
rows_t MakeRows()
{
    rows_t rows;
    AddEventAndBankRows(rows);
    AddTableRows(rows);
    AddCursorRows(rows);
    return rows;
}
} // namespace

// Gives the row for a request id, or null if there is none, as for id 3, so the caller must check
// before using it. The map is built on the first call, a step C++ guarantees to run once even with
// several threads, and is not changed afterwards. Returned pointers therefore stay valid until the
// program shuts down.
const SmRequestRow* FindRequestRow(uint16_t id)
{
    static const rows_t rows = MakeRows();
    const auto found = rows.find(id);
    return found == rows.end() ? nullptr : &found->second;
}

// Collects each run of digits in the text and treats everything else as a separator. "3, 17;3"
// gives {3, 17}, the set dropping the repeat, and "-5" gives 5 because the minus sign is a
// separator too. A text without digits gives an empty set.
std::set<int32_t> ReadEventNumbers(const std::string& text)
{
    std::set<int32_t> numbers;
    size_t at = 0;
    while (at < text.size())
    {
        // isdigit is undefined for negative values other than EOF, and char may be signed, hence
        // the cast to unsigned char here and in the other character tests.
        if (!std::isdigit(static_cast<unsigned char>(text[at])))
        {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        int32_t number = 0;
        const auto result = std::from_chars(text.data() + at, text.data() + end, number);
        // A run too large for int32_t, such as 99999999999, reports an out-of-range error and is
        // left out, while the scan goes on behind it. Without this test the untouched 0 would
        // enter the set.
        if (result.ec == std::errc())
            numbers.insert(number);
        at = end;
    }
    return numbers;
}

// Reads a whole text as one decimal number of milliseconds, allowing blanks around it and a
// leading plus: " +250 " gives 250. Text that is empty, has other characters such as "250ms", or
// exceeds 64 bits gives 0, so the result does not distinguish a bad text from a written 0.
uint32_t ReadEventTimeout(const std::string& text)
{
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    int64_t milliseconds = 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + end;
    // from_chars accepts a minus sign but not a plus, so the plus is stepped over by hand. A lone
    // "+" leaves nothing to parse and ends up as 0.
    if (first < last && *first == '+')
        ++first;
    const auto result = std::from_chars(first, last, milliseconds);
    // Comparing ptr with the end is what rejects trailing characters; from_chars by itself would
    // report success for "250ms" after reading 250.
    if (begin == end || result.ec != std::errc() || result.ptr != last)
        return 0;
    // The number is parsed in 64 bits and then reduced to its low 32, so "-1" becomes 4294967295
    // and "4294967297" becomes 1.
    return static_cast<uint32_t>(milliseconds);
}
} // namespace NmDatabase
