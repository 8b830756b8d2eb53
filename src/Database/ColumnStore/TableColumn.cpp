#include "Database/ColumnStore/TableColumn.h"

#include "Database/ColumnStore/ColumnBank.h"
#include "Database/ColumnStore/ColumnRepair.h"
#include "Database/Core/DatabaseError.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase
{
namespace
{
const char* const FatalErrorMessage =
    "Previously occurred fatal error must be dealt with before continuing work on given table column!";

// The test both forms of NeedsRepair make: either index not ending in "CLOS", or unreadable.
bool IndexesNeedRepair(CmPrimaryTable& primary, CmCompoundTable& compound)
{
    try
    {
        return !primary.Verify() || !compound.Verify();
    }
    catch (const NmError::CmError&)
    {
        return true;
    }
}
} // namespace

CmTableColumn::CmTableColumn(NmInterface::ImTable* table, ImTableColumnStorage& storage,
                             ImTimeSpaceAllocator& allocator, const SmServerParameters* settings,
                             CmColumnBank* columnBank, const NmTimeStamp::CmTimeSpan& keepSpan)
    : m_table(table)
    , m_columnBank(columnBank)
    , m_columnType(columnBank->GetColumnType())
    , m_storageData(storage, allocator, *settings, m_columnType, keepSpan)
{
}

CmTableColumn::~CmTableColumn() = default;

bool CmTableColumn::NeedsRepair()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    if (m_state.m_openCount > 0)
        throw CmTableColumnError(
            QM_LOCATION, "Table column must be closed before it can be checked whether a repair is necessary!", 3);
    return IndexesNeedRepair(m_storageData.m_primaryTable, m_storageData.m_compoundTable);
}

bool CmTableColumn::NeedsRepair(ImTimeSpaceAllocator& allocator, ImTableColumnStorage& storage,
                                const SmServerParameters& settings)
{
    CmCompoundTable compound(allocator, storage.GetCompoundTableStorage(), settings);
    CmPrimaryTable primary(allocator, storage.GetPrimaryTableStorage(), settings);
    return IndexesNeedRepair(primary, compound);
}

void CmTableColumn::Repair(SmRepairInfo& info, bool force, bool thorough)
{
    try
    {
        if (m_state.m_fatalError)
            throw CmTableColumnError(QM_LOCATION, FatalErrorMessage, 1, *m_state.m_fatalError);
        if (m_state.m_openCount > 0)
            throw NmError::CmIntegrityError(QM_LOCATION, "Table column must be closed before it can be repaired!", 1);
        if (!force)
        {
            if (!NeedsRepair())
                return;
            NmThread::CmCriticalSectionScope scope(info.m_lock, true);
            info.m_repairNeeded = true;
        }
        DoRepair(info, thorough);
    }
    catch (const NmError::CmError& error)
    {
        // What the bank counted for the column no longer matches its files.
        m_storageData.m_timeSpaceAllocator->FreeAllFileSpace();
        m_storageData.m_timeSpaceAllocator->ClearTimeRange();
        throw CmTableColumnError(QM_LOCATION, "Error repairing table column!", 9, error);
    }
}

void CmTableColumn::DoRepair(SmRepairInfo& info, bool thorough)
{
    for (;;)
    {
        CmRepairProgress progress(info);
        progress.Start();
        CmColumnRepair::EmOutcome outcome = CmColumnRepair::EmOutcome::Done;
        {
            NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
            CmColumnRepair repair(*m_columnBank, *m_storageData.m_tableColumnStorage,
                                  *m_storageData.m_timeSpaceAllocator, *m_storageData.m_settings, m_columnType,
                                  progress, thorough);
            outcome = repair.Run();
        }
        if (outcome == CmColumnRepair::EmOutcome::Again)
            continue;
        progress.Finish();
        if (progress.IsCancelled())
            throw NmError::CmError(QM_LOCATION, "Operation was cancelled!");
        return;
    }
}
} // namespace NmDatabase
