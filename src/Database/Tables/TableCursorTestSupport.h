#pragma once

#include "Database/ColumnStore/TableColumnTestSupport.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Tables/TableWriteCursor.h"
#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/HashingAlgorithm.h"
#include "Database/Security/Signature.h"
#include "Database/Security/SignatureHelper.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Thread/CriticalSection.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace NmDatabase::NmTableCursorTest
{
using namespace NmColumnStoreTest;

inline const std::string MediaName = "7ea9b53b-749e-420b-891b-43b238f6144e";
inline const std::string SignatureName = "f3f39289-0372-410d-8936-802b1e627567";
inline const std::string PlainName = "2df16e48-06be-11e1-a0ff-e1314924019b";
inline const std::string OtherPlainName = "a127be95-b3ed-4f0b-999b-07efe8d16f9f";

// The error's codes, outermost first, as "9/8/3": a table cursor's code as it is, "I" marks the
// integrity error, "W" a column write cursor's error and "C" a table column's.
inline std::string CursorCodes(const NmError::CmError& error)
{
    using CmIntegrityError = NmError::CmGenericError<NmError::CmIntegrityErrorCode, NmError::CmError>;
    std::string codes;
    for (const NmError::CmError* e = &error; e != nullptr; e = e->GetInnerError())
    {
        std::string code;
        if (const auto* r = dynamic_cast<const CmTableReadCursorError*>(e))
            code = std::to_string(r->GetErrorCode());
        else if (const auto* w = dynamic_cast<const CmTableWriteCursorError*>(e))
            code = std::to_string(w->GetErrorCode());
        else if (const auto* i = dynamic_cast<const CmIntegrityError*>(e))
            code = "I" + std::to_string(static_cast<uint32_t>(i->GetErrorCode()));
        else if (const auto* c = dynamic_cast<const CmWriteCursorError*>(e))
            code = "W" + std::to_string(c->GetErrorCode());
        else if (const auto* t = dynamic_cast<const CmTableColumnError*>(e))
            code = "C" + std::to_string(t->GetErrorCode());
        else
            break;
        codes += (codes.empty() ? "" : "/") + code;
    }
    return codes;
}

// The codes of what `work` throws, "" when it returns.
inline std::string CursorCodesOf(const std::function<void()>& work)
{
    try
    {
        work();
        return "";
    }
    catch (const NmError::CmError& error)
    {
        return CursorCodes(error);
    }
}

constexpr uint64_t Ms = 10'000;
constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 1'700'000'000'000 * Ms;

// The columns of one table directory with the fields the table hands its write cursor: the lock,
// the buffering flag and the media, commit sequence and signature roles.
struct SmWriteTable : SmColumnFixture
{
    SmRecordingTable recordingTable;
    SmRecordingLogger logger;
    std::shared_ptr<NmThread::CmCriticalSection> sharedLock = std::make_shared<NmThread::CmCriticalSection>("table");
    NmThread::CmCriticalSection& tableLock = *sharedLock;
    Signatures::CmCertificate certificate;
    bool buffering = false;
    CmTableColumn* media = nullptr;
    CmTableColumn* sequence = nullptr;
    CmTableColumn* signature = nullptr;
    std::vector<std::unique_ptr<CmColumnBank>> banks;
    std::vector<std::unique_ptr<CmTableColumn>> columns;
    CmTableWriteCursor::columns_t byName;

    SmWriteTable()
    {
        recordingTable.signingAlgorithm = Signatures::SigningAlgorithm::SHA2;
        certificate.Generate("table", Signatures::CertificateAlgorithm::ECDSA);
        settings.m_maxRecordsPerBlock = 4;
    }
    // Lets every column go; each closes as often as it is open.
    void Reset()
    {
        byName.clear();
        media = sequence = signature = nullptr;
        columns.clear();
        banks.clear();
    }
    // A column over a new directory, opened once and given its role by its type.
    CmTableColumn& Add(const std::string& tableName, const std::string& directory)
    {
        if (!std::filesystem::exists(ColumnPath(directory)))
            NewColumn(directory).reset();
        banks.push_back(Bank(directory));
        banks.back()->Open(true, logger);
        columns.push_back(std::make_unique<CmTableColumn>(&recordingTable, *banks.back(), *banks.back(), &settings,
                                                          banks.back().get(), NmTimeStamp::CmTimeSpan()));
        CmTableColumn& column = *columns.back();
        column.Open();
        byName[tableName] = &column;
        switch (column.GetColumnType())
        {
        case 1: media = &column; break;
        case 3: sequence = &column; break;
        case 4: signature = &column; break;
        default: break;
        }
        return column;
    }
    std::unique_ptr<CmTableWriteCursor> Cursor(bool integrity, uint32_t signatureInterval = 1,
                                               const NmTimeStamp::CmTimeSlice& slice = NmTimeStamp::CmTimeSlice())
    {
        auto cursor = std::make_unique<CmTableWriteCursor>(certificate, signatureInterval, &tableLock, &buffering,
                                                           &media, &sequence, &signature, integrity);
        cursor->Open(byName, slice);
        return cursor;
    }
};

// The data of the record of `column` at `begin`.
inline std::string DataOf(const std::string& column, uint64_t begin)
{
    return column + "@" + std::to_string(begin) + std::string(begin % 97, '.');
}

// One record of each named column at [begin, end): `id` names each column, `add` takes the batch
// (ids, records).
template <class Id, class Add>
void AddBatchThrough(const std::vector<std::string>& names, uint64_t begin, uint64_t end, const Id& id, const Add& add)
{
    std::vector<CmRecord> records;
    records.reserve(names.size());
    std::vector<NmCommon::cistring_t> ids;
    std::vector<SmRecordToAdd> toAdd;
    for (const std::string& name : names)
    {
        records.push_back(MakeRecord(begin, end, begin, DataOf(name, begin)));
        ids.push_back(id(name));
    }
    for (CmRecord& record : records)
        toAdd.push_back({&record, 0});
    add(ids, toAdd);
}

// The same through a table write cursor, in one batch.
inline void AddBatch(CmTableWriteCursor& cursor, const std::vector<std::string>& names, uint64_t begin, uint64_t end)
{
    AddBatchThrough(
        names, begin, end, [&](const std::string& name) { return cursor.GetColumnId(name); },
        [&](const std::vector<NmCommon::cistring_t>& ids, const std::vector<SmRecordToAdd>& toAdd)
        { cursor.AddRecords(ids, toAdd, 1); });
}

// Every record of a column in time order.
inline std::vector<CmRecord> ReadAll(CmTableColumn& column, bool includeBuffered = true)
{
    std::vector<CmRecord> records;
    CmReadCursor* cursor = column.OpenReadCursor(includeBuffered);
    for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext())
        records.push_back(*ReadRecord(*cursor));
    column.CloseReadCursor(cursor);
    return records;
}

// Checks the signature column's chain as an export does: each of its first `limit` signatures
// verifies with the table's key and continues the one before. With a media column, the hashes
// of each signature must also be exactly those of the media records it spans; `covered` counts
// them, and media records outside every signature (lost or still pending) are skipped. Empty
// text when all holds, else the first failure.
inline std::string VerifyChain(CmTableColumn& signatureColumn, CmTableColumn* mediaColumn, size_t& covered,
                               size_t limit = ~size_t{0})
{
    covered = 0;
    const std::vector<CmRecord> media = mediaColumn != nullptr ? ReadAll(*mediaColumn) : std::vector<CmRecord>();
    ExportDatabase::CmSignatureHelper helper;
    helper.SetExpectedInitialHash("InitialHash");
    size_t next = 0;
    try
    {
        for (const CmRecord& record : ReadAll(signatureColumn))
        {
            if (limit-- == 0)
                break;
            auto signature = Signatures::CmSignature::CreateFromRecord(record);
            helper.VerifySignature(*signature);
            const NmTimeStamp::CmTimeSlice span = record.GetTimeSlice();
            helper.SetSignature(std::move(signature),
                                std::vector<uint8_t>(record.GetData(), record.GetData() + record.GetSize()),
                                mediaColumn != nullptr);
            while (next < media.size() && media[next].GetBeginTime() < span.GetBegin())
                ++next;
            for (; next < media.size() && media[next].GetEndTime() <= span.GetEnd(); ++next, ++covered)
                helper.VerifyRecord(media[next]);
        }
    }
    catch (const NmError::CmError& error)
    {
        return error.GetMessage();
    }
    return "";
}
} // namespace NmDatabase::NmTableCursorTest
