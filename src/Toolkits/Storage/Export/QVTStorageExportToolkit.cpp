/*
 * Copies the items of a time span from a nested playback source into a table of the export
 * database, or samples such a span to estimate its size. Both paths create and connect a source,
 * position it, fetch the item at its cursor through GetCurrentData and build the shared m_record
 * from it. After a successful move m_dataStale has to be set, or the previous item is handed out
 * again. Stop requests, progress and pending configurations are shared with other threads through
 * locks or an atomic, and the loops look at them between items.
 */
#include "Toolkits/Storage/Export/QVTStorageExportToolkit.h"

#include "Database/Core/DatabaseError.h"
#include "Primitives/Common/ClassMemo.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Xerces/XmlError.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/PropertySetFromData.h"
#include "Toolkits/Framework/Core/PropertySetHidingProperties.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"
#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/Framework/DataItems/DataWrappedProperties.h"
#include "Toolkits/Framework/DataItems/ExportPropertySet.h"
#include "Toolkits/Framework/DataItems/ToolkitExportData.h"

#include <optional>
#include <vector>

namespace NmToolkit
{
namespace
{
using NmDatabase::CmRecord;
using NmDatabase::SmRecordDescription;
using NmTimeStamp::CmTimeStamp;

// Sampled: the first Window ms of every Interval ms of the span.
constexpr int64_t Window = 10'000;
constexpr int64_t Interval = 30'000;

// Each item's elements are asked for their properties: the cast is remembered per property
// class, since a search through the property's virtual base costs more than the rest of the look-up.
template <class Property> const Property* PropertyOf(const ImData& item, const char* name)
{
    return NmCommon::CastByClass<const Property>(item.GetProperty(name));
}

const ImMediaDataVector* VectorOf(const ImData& item)
{
    return NmCommon::CastByClass<const ImMediaDataVector>(&item);
}

// Null when the item lacks the property. The bytes are not copied here, so the pointer must not be
// used once the item is gone.
const std::vector<uint8_t>* BytesOf(const ImData& item, const char* name)
{
    const auto* property = PropertyOf<ImByteArrayProperty>(item, name);
    return property != nullptr ? &property->GetValue() : nullptr;
}

// The presence of the property decides; its value is not looked at.
bool IsTranscoded(const ImData& item)
{
    return item.GetProperty(NmPropertyName::Transcoded) != nullptr;
}

// Takes over the item's data pointer and not the bytes, so the item has to stay alive while the
// description is in use.
SmRecordDescription DescriptionOf(const ImData& item)
{
    SmRecordDescription description;
    description.m_begin = CmTimeStamp(item.GetBeginTimeStamp());
    description.m_end = CmTimeStamp(item.GetEndTimeStamp());
    description.m_dataSize = item.GetDataSize();
    description.m_data = item.GetDataPointer();
    return description;
}

// 1 for "DES", 2 for every other text, as the database numbers its ciphers.
uint32_t GetEncryptionAlgorithmNumber(const std::string& algorithm)
{
    return algorithm == "DES" ? 1 : 2;
}

// Gives 0 both when signatures are not wanted and when the item carries none, so the caller can
// add the result without a check.
uint64_t GetRecordedSignaturesSize(const ImData& item, bool include,
                                   NmDatabase::ExportDatabase::IRecordedSignatureHelper& helper)
{
    if (!include)
        return 0;
    const std::vector<uint8_t>* bytes = BytesOf(item, NmPropertyName::RecordedSignatures);
    return bytes != nullptr ? helper.GetSignatureSize(*bytes) : 0;
}

std::string TimeText(int64_t milliseconds)
{
    return CmTimeStamp(milliseconds).GetAsRFC3339String(true);
}
} // namespace

CmQVTStorageExportToolkit::CmQVTStorageExportToolkit(std::string configuration)
    : CmQVTStorageExportToolkit(std::move(configuration), nullptr)
{
}

CmQVTStorageExportToolkit::CmQVTStorageExportToolkit(
    std::string configuration, std::shared_ptr<NmDatabase::ExportDatabase::IExportDatabase> database)
    : m_configurationText(std::move(configuration))
    , m_exportDatabase(std::move(database))
    , m_toolkitFactory(std::make_unique<CmToolkitFactory>())
{
    // The sequences refer to the database object itself, so they can be made only when there is
    // one. Without a given database, Export makes both together.
    if (m_exportDatabase)
        m_sequences.emplace(*m_exportDatabase);
}

// A destructor must not let an exception out, as that would end the process; both error families
// are therefore dropped here. The close also runs after an export that has already closed its
// table.
CmQVTStorageExportToolkit::~CmQVTStorageExportToolkit()
{
    try
    {
        if (m_exportDatabase)
            m_exportDatabase->Close(false, m_configuration.tableName);
    }
    catch (const NmError::CmError&)
    {
    }
    catch (const ImToolkitError&)
    {
    }
    // The item is released while the source that delivered it still exists; the source is deleted
    // after it, through the factory that made it.
    m_currentData.reset();
    if (m_source != nullptr)
        m_toolkitFactory->DeleteToolkit(m_source);
}

ImExportToolkit::export_status_t CmQVTStorageExportToolkit::Export(ImExportData*& result, std::string* configuration)
{
    EnsureConfiguration();
    std::string wrapped;
    try
    {
        // Only the export wraps the track configuration this way; EstimateSize gives it to the
        // source as it is.
        wrapped = InjectConditionalVideoDecoder(m_configuration.trackToolkit, m_configuration.removableMasksLifted);
    }
    catch (const NmError::CmError&)
    {
        throw CmConfigurationError<0>("Failed to inject the conditional video decoder configuration xml!");
    }
    if (!m_exportDatabase)
    {
        // Made at the first export, not with the toolkit: a database server registers process-wide
        // tracing and XPath support that a toolkit which never exports has no use for.
        m_exportDatabase = std::make_shared<NmDatabase::ExportDatabase::MDBExportDatabase>();
        m_sequences.emplace(*m_exportDatabase);
    }
    CreateSource(wrapped);
    m_exportProperties = std::make_unique<CmExportPropertySet>();
    export_status_t status = export_status_done;
    try
    {
        // Toolkit errors go on to the caller unchanged, while other errors of the primitives are
        // turned into a stream error with the same description. In both cases the clean-up runs
        // first, so that the toolkit can be used for another export.
        status = RunExport();
    }
    catch (const ImToolkitError&)
    {
        CleanUpAfterFailure();
        throw;
    }
    catch (const NmError::CmError& error)
    {
        CleanUpAfterFailure();
        throw CmStreamError<3>(error.GetDescription());
    }
    if (status != export_status_stopped)
    {
        std::string readBack;
        if (configuration != nullptr)
        {
            try
            {
                // Built in a local string before either argument is set, so a failure here leaves
                // the caller's configuration and result as they were.
                readBack = BuildReadBackConfiguration(m_configuration);
            }
            catch (const NmError::CmError& error)
            {
                ReleaseSource();
                ResetExportState();
                throw CmStreamError<3>(error.GetDescription());
            }
            *configuration = std::move(readBack);
        }
        // The caller gets a clone, because ResetExportState deletes the toolkit's own property set
        // a few lines on.
        result = new CmToolkitExportData(m_exportProperties->Clone());
    }
    ReleaseSource();
    ResetExportState();
    return status;
}

ImExportToolkit::export_status_t CmQVTStorageExportToolkit::RunExport()
{
    // The order matters: the source is connected before the table is opened, so a source that
    // fails to connect leaves no new table behind.
    ConnectSource();
    CreateExportTable();
    SetProgress(0);
    const int64_t begin = m_configuration.beginTime.GetMilliseconds();
    const int64_t end = m_configuration.endTime.GetMilliseconds();
    bool written = false;
    // When the source finds nothing at or after the begin, the loop is skipped and the table is
    // still closed in the normal way; the result is then "empty" unless a Stop came in.
    if (m_source->MoveTo(begin, ImPlaybackSourceToolkit::search_at_or_after) == ImPlaybackSourceToolkit::move_status_ok)
    {
        m_dataStale = true;
        for (;;)
        {
            const ImData& item = GetCurrentData();
            // Tested before the permission, so a forbidden item beyond the span does not fail the
            // export. An item that begins exactly at the end still belongs to the span.
            if (item.GetBeginTimeStamp() > end)
                break;
            if (!IsExportAllowed(item))
                throw CmAuthorizationError<3>();
            {
                const NmThread::CmCriticalSectionScope scope(m_stateLock, true);
                // Only the idle state is raised to exporting. A Stop made before the first record
                // has already put 2 or 3 here, which is kept and ends the loop before anything is
                // written.
                if (m_state == 0)
                    m_state = 1;
                if (m_state != 1)
                    break;
            }
            ApplyPendingConfiguration();
            WriteCurrentData();
            written = true;
            // Copied out now, because the next GetCurrentData after the move replaces the item,
            // and both times are needed for the checks below.
            const int64_t time = m_currentData->GetBeginTimeStamp();
            const int64_t until = m_currentData->GetEndTimeStamp();
            // The progress follows the item's begin: in a span from 0 to 200, an item at 50 gives
            // 50 * 100 / 200 = 25. A span of length zero would divide by zero and is reported as
            // 100.
            SetProgress(end == begin ? 100 : (time - begin) * 100 / (end - begin));
            if (m_source->MoveNext() != ImPlaybackSourceToolkit::move_status_ok)
                break;
            m_dataStale = true;
            const NmThread::CmCriticalSectionScope scope(m_stateLock, true);
            // Looks ahead at the next item, which the following round then uses without fetching
            // it again. Once stopped, the state is no longer 1 and the item is not fetched at all.
            // Equal begins get their own message, ahead of the more general overlap check.
            if (m_state == 1 && GetCurrentData().GetBeginTimeStamp() == time)
                throw CmStreamError<0>("Received two consecutive data records with same time stamp: " + TimeText(time));
            // The export's table takes no record that begins before the one before it ended: it
            // would be missing from an export that reports success.
            if (m_state == 1 && GetCurrentData().GetBeginTimeStamp() < until)
                throw CmStreamError<0>("Received a data record that begins before the one before it ended: " +
                                       TimeText(GetCurrentData().GetBeginTimeStamp()));
        }
    }
    // The last intervals are written through the database, so this has to come before its Close.
    m_sequences->Close();
    if (m_configuration.exportedSignatures == 2)
        m_exportDatabase->FinishSignature(true, m_configuration.bankPath, m_configuration.tableName);
    uint32_t state = 0;
    {
        const NmThread::CmCriticalSectionScope scope(m_stateLock, true);
        state = m_state;
    }
    // True makes the database discard the table, which is wanted only for a Stop that does not
    // keep it.
    m_exportDatabase->Close(state == 3, m_configuration.tableName);
    SetProgress(100);
    // A stop outranks the other results: an export stopped before its first record returns
    // "stopped" and not "empty". The verification is asked for only when something was written.
    if (state == 2 || state == 3)
        return export_status_stopped;
    if (!written)
        return export_status_empty;
    return m_exportDatabase->GetVerificationFailed() ? export_status_unverified : export_status_done;
}

// Each step has its own try block, so a failing close does not keep the source from being
// released, and nothing thrown here can replace the error that the caller is about to rethrow.
void CmQVTStorageExportToolkit::CleanUpAfterFailure()
{
    // The first failure is the one reported; what was written stays.
    try
    {
        m_exportDatabase->Close(false, m_configuration.tableName);
    }
    catch (const NmError::CmError&)
    {
    }
    catch (const ImToolkitError&)
    {
    }
    try
    {
        ReleaseSource();
    }
    catch (const NmError::CmError&)
    {
    }
    catch (const ImToolkitError&)
    {
    }
    ResetExportState();
    SetProgress(100);
}

// Reads the text once and keeps the result. The flag is set after the reading, so a text that
// fails to parse is tried again at the next call.
void CmQVTStorageExportToolkit::EnsureConfiguration()
{
    if (m_configurationRead)
        return;
    m_configuration = ReadExportConfiguration(m_configurationText);
    m_configurationRead = true;
}

void CmQVTStorageExportToolkit::CreateSource(const std::string& configuration)
{
    // The factory can make toolkits of other kinds too. One that is not a playback source is given
    // back to the factory before the error is thrown, and m_source is set only for a usable one.
    ImToolkit* made = m_toolkitFactory->CreateToolkit(configuration);
    auto* source = dynamic_cast<ImPlaybackSourceToolkit*>(made);
    if (source == nullptr)
    {
        if (made != nullptr)
            m_toolkitFactory->DeleteToolkit(made);
        throw CmConfigurationError<0>("Could not create source toolkit from configuration!");
    }
    m_source = source;
}

void CmQVTStorageExportToolkit::ConnectSource()
{
    // The signature properties are added only when the configuration uses them. What the source
    // says it delivers is not examined; the readers of the properties cope with a missing one.
    property_names_t requested{NmPropertyName::SequenceNumber, NmPropertyName::HasMotion, NmPropertyName::PrivacyMask,
                               NmPropertyName::ExportDisallowed, NmPropertyName::Transcoded};
    if (m_configuration.recordedSignatures == 1)
        requested.insert(NmPropertyName::RecordedSignatures);
    if (m_configuration.exportedSignatures != 0)
        requested.insert(NmPropertyName::ExportedSignatures);
    property_names_t delivered;
    m_source->Connect(requested, delivered, -1);
}

void CmQVTStorageExportToolkit::CreateExportTable()
{
    const SmExportConfiguration& c = m_configuration;
    const bool exported = c.exportedSignatures != 0;
    // Recorded signatures count only for the value 1, exported ones for every value but 0. A table
    // key is generated even with encryption off; the flag before it tells the database whether
    // encryption is on.
    m_exportDatabase->Open(c.bankPath, c.authorization.password, c.tableName, c.tableDescription, c.encryptionOn,
                           GenerateTableKey(c.algorithm, c.strength), c.password, c.algorithm, c.metaData,
                           c.recordedSignatures == 1, exported, c.signingAlgorithm, exported);
}

ImData& CmQVTStorageExportToolkit::GetCurrentData()
{
    // The item is kept until a move marks it stale, so callers may ask repeatedly at the cost of
    // one fetch. A reference from an earlier call is invalid after the next fetch.
    if (!m_dataStale)
        return *m_currentData;
    ImData* read = nullptr;
    if (m_source->GetData(read) != ImPlaybackSourceToolkit::get_data_status_ok || read == nullptr)
    {
        // A source may report a failure and still have set the pointer, so the item is deleted
        // here; deleting null does nothing.
        delete read;
        throw CmStreamError<0>("From underlying source toolkit could not be retrieved!");
    }
    std::unique_ptr<ImData> item(read);
    if (m_configuration.recordedSignatures == 1 || m_configuration.exportedSignatures != 0)
    {
        const auto* original = PropertyOf<ImDataProperty>(*item, NmPropertyName::OrigNonConvDataForSigning);
        if (original != nullptr && original->GetValue() != nullptr)
        {
            // The body and times the signatures cover, the properties of the item as received.
            const std::shared_ptr<ImData> unconverted(original->GetValue()->Clone());
            auto properties =
                std::make_shared<CmPropertySetHidingProperties>(new CmPropertySetFromData(item.release()));
            // Without this the wrapped item would still offer the unconverted one as a property,
            // although it now has that body itself.
            properties->HideProperty(NmPropertyName::OrigNonConvDataForSigning);
            item.reset(WrapDataWithProperties(unconverted, properties));
        }
    }
    // Reached only after everything above succeeded. If a step throws, the flag stays set and the
    // next call fetches again.
    m_currentData = std::move(item);
    m_dataStale = false;
    return *m_currentData;
}

bool CmQVTStorageExportToolkit::IsExportAllowed(const ImData& item)
{
    // An item without the property may be exported; only an explicit true forbids it.
    const auto* disallowed = PropertyOf<ImBooleanProperty>(item, NmPropertyName::ExportDisallowed);
    return disallowed == nullptr || !disallowed->GetValue();
}

void CmQVTStorageExportToolkit::ApplyPendingConfiguration()
{
    const NmThread::CmCriticalSectionScope scope(m_updateLock, true);
    if (!m_configurationPending)
        return;
    // The lock is held during the call, so the list cannot change while the source reads it. The
    // flag is cleared afterwards, so an update that throws stays pending.
    m_source->UpdateConfiguration(m_pendingConfiguration);
    m_configurationPending = false;
}

// Both kinds of item use the one m_record, so a call overwrites the record that the previous call
// returned. A plain item builds it anew, while a media data vector refills an existing record.
CmRecord& CmQVTStorageExportToolkit::CreateRecordFromData(const ImData& item, const std::vector<ImMediaData*>* elements)
{
    if (elements == nullptr)
        return m_record.emplace(DescriptionOf(item));
    // Clearing keeps the vector's memory, which saves an allocation for later items of similar
    // size.
    m_descriptions.clear();
    for (const ImMediaData* element : *elements)
        m_descriptions.push_back(DescriptionOf(*element));
    if (!m_record)
        return m_record.emplace(m_descriptions);
    m_record->SetContent(m_descriptions);
    return *m_record;
}

void CmQVTStorageExportToolkit::WriteCurrentData()
{
    // Relies on a preceding GetCurrentData; RunExport has fetched and checked the item by now.
    const ImData& item = *m_currentData;
    std::optional<std::vector<ImMediaData*>> elements;
    if (const auto* vector = VectorOf(item))
        elements = vector->GetMediaData();
    CmRecord& record = CreateRecordFromData(item, elements ? &*elements : nullptr);
    // The record goes in first, then the intervals it extends or ends, and last the signatures
    // that refer to it.
    m_exportDatabase->AddMediaRecord(record, false, m_configuration.reexportDisallowed);
    if (elements)
        for (const ImMediaData* element : *elements)
            UpdateSequences(*element);
    else
        UpdateSequences(item);
    CopySignatures(item, record);
}

void CmQVTStorageExportToolkit::UpdateSequences(const ImData& item)
{
    // The two properties differ when missing: no number leaves the open sequence running, whereas
    // no motion property counts as no motion and ends an open motion interval.
    std::optional<int64_t> sequence;
    if (const auto* number = PropertyOf<ImInt64Property>(item, NmPropertyName::SequenceNumber))
        sequence = number->GetValue();
    const auto* motion = PropertyOf<ImBooleanProperty>(item, NmPropertyName::HasMotion);
    m_sequences->Update(sequence, motion != nullptr && motion->GetValue(), CmTimeStamp(item.GetBeginTimeStamp()),
                        CmTimeStamp(item.GetEndTimeStamp()));
}

void CmQVTStorageExportToolkit::SetExportFlag(const char* name)
{
    // Many items may raise the same flag; only the first creates a property.
    if (!m_exportProperties->HasProperty(name))
        m_exportProperties->SetProperty(name, new CmBooleanProperty(true));
}

void CmQVTStorageExportToolkit::CopySignatures(const ImData& item, const CmRecord& record)
{
    const SmExportConfiguration& c = m_configuration;
    try
    {
        if (c.recordedSignatures == 1)
            if (const std::vector<uint8_t>* bytes = BytesOf(item, NmPropertyName::RecordedSignatures))
            {
                // A signature over the bytes before transcoding cannot match those after it, so it
                // is left out and the caller is told through the export properties.
                if (IsTranscoded(item))
                    SetExportFlag(NmPropertyName::SignaturesRemoved);
                else if (m_exportDatabase->CopyRecordedSignature(*bytes, record, c.bankPath, c.tableName,
                                                                 c.failOnInvalidSignature))
                    SetExportFlag(NmPropertyName::SignaturesFromPrebuffer);
            }
        if (c.exportedSignatures != 0)
            if (const std::vector<uint8_t>* bytes = BytesOf(item, NmPropertyName::ExportedSignatures))
            {
                if (IsTranscoded(item))
                    SetExportFlag(NmPropertyName::SignaturesRemoved);
                else
                    m_exportDatabase->CopyRecordedChainSignature(*bytes, record, c.bankPath, c.tableName,
                                                                 c.exportedSignatures == 1);
            }
    }
    catch (const NmDatabase::CmDatabaseError& error)
    {
        // Only database errors become signing errors; others pass through to Export.
        // StartSignature stands outside the try block, so its errors are not converted here.
        throw CmSigningError<0>(error.GetDescription());
    }
    // Only the value 2 starts a signature for the record; RunExport finishes it under the same
    // condition once the loop is over.
    if (c.exportedSignatures == 2)
        m_exportDatabase->StartSignature(record, c.bankPath, c.tableName);
}

void CmQVTStorageExportToolkit::ReleaseSource()
{
    if (m_source == nullptr)
        return;
    ImPlaybackSourceToolkit* source = m_source;
    // Cleared before Disconnect, which may throw: a second call then returns at once, and the
    // destructor does not delete the source again. The deletion is done here on both ways out.
    m_source = nullptr;
    m_currentData.reset();
    m_dataStale = true;
    try
    {
        source->Disconnect();
    }
    catch (...)
    {
        m_toolkitFactory->DeleteToolkit(source);
        throw;
    }
    m_toolkitFactory->DeleteToolkit(source);
}

// Runs when an export ends and not when one starts, so a Stop made between two exports is still
// there for the next one, while the one that ended this export is used up.
void CmQVTStorageExportToolkit::ResetExportState()
{
    {
        const NmThread::CmCriticalSectionScope scope(m_stateLock, true);
        m_state = 0;
    }
    if (m_sequences)
        m_sequences->Reset();
    m_exportProperties.reset();
}

void CmQVTStorageExportToolkit::SetProgress(int64_t progress)
{
    const NmThread::CmCriticalSectionScope scope(m_progressLock, true);
    m_progress = progress;
}

void CmQVTStorageExportToolkit::Stop(bool keep)
{
    // Only records the wish; the export loop sees it at its next record and closes the table
    // itself. A later Stop replaces an earlier one, so the last value of keep counts.
    const NmThread::CmCriticalSectionScope scope(m_stateLock, true);
    m_state = keep ? 2 : 3;
}

int64_t CmQVTStorageExportToolkit::GetProgress(std::string* text)
{
    // No text is given for the progress; a caller's string is emptied so that it does not show an
    // old one.
    if (text != nullptr)
        text->clear();
    const NmThread::CmCriticalSectionScope scope(m_progressLock, true);
    return m_progress;
}

void CmQVTStorageExportToolkit::UpdateConfiguration(const configuration_list_t& settings)
{
    const NmThread::CmCriticalSectionScope scope(m_updateLock, true);
    // Skips the copy when the caller passes the pending list itself. List and flag change under
    // the same lock, so ApplyPendingConfiguration sees both or neither.
    if (&settings != &m_pendingConfiguration)
        m_pendingConfiguration = settings;
    m_configurationPending = true;
}

void CmQVTStorageExportToolkit::UpdateConfiguration(const std::string& name, const std::string& value)
{
    const NmThread::CmCriticalSectionScope scope(m_updateLock, true);
    m_pendingConfiguration = {{name, value}};
    m_configurationPending = true;
}

void CmQVTStorageExportToolkit::StopEstimation()
{
    m_estimationState.store(2);
}

ImExportToolkit::export_status_t CmQVTStorageExportToolkit::Estimate(uint64_t* estimate)
{
    // Needed before the helper is made, which takes its signing settings from the configuration.
    EnsureConfiguration();
    const auto helper = std::make_shared<NmDatabase::ExportDatabase::ExportEstimationHelper>(
        m_configuration.signingAlgorithm, m_configuration.exportedSignatures != 0);
    uint64_t bytes = 0;
    const export_status_t status = EstimateSize(bytes, helper);
    // Also set when the estimation was stopped; the figure then rests on the windows sampled up to
    // that point. A null pointer is allowed and drops the figure.
    if (estimate != nullptr)
        *estimate = bytes;
    return status;
}

ImExportToolkit::export_status_t CmQVTStorageExportToolkit::EstimateSize(
    uint64_t& estimate, const std::shared_ptr<NmDatabase::ExportDatabase::IExportEstimationHelper>& helper)
{
    // Repeated here because this method is public and can be called without Estimate. The source
    // is created outside the try block, since a failure there leaves nothing to release.
    EnsureConfiguration();
    CreateSource(m_configuration.trackToolkit);
    try
    {
        // A source hands out only what is asked for: the recorded signatures are counted, so
        // they are asked for too.
        property_names_t requested{NmPropertyName::PrivacyMask};
        if (m_configuration.recordedSignatures == 1)
            requested.insert(NmPropertyName::RecordedSignatures);
        property_names_t delivered;
        m_source->Connect(requested, delivered, -1);
        // From here on IsEstimating holds, until StopEstimation stores 2 and both sampling loops
        // end at their next check.
        m_estimationState.store(1);
        SetProgress(0);
        const int64_t begin = m_configuration.beginTime.GetMilliseconds();
        const int64_t end = m_configuration.endTime.GetMilliseconds();
        const int64_t span = end - begin;
        // Rounds up, so a started interval counts as a whole one: a span of 60000 ms gives 89999 /
        // 30000 = 2, one of 60001 ms gives 3. An empty span gives 0, which skips the loop and with
        // it the division by the number of intervals.
        const int64_t intervals = (span - 1 + Interval) / Interval;
        std::string tableKey;
        uint32_t algorithm = 0;
        if (m_configuration.encryptionOn)
        {
            // This key serves only to work out encrypted sizes; the export generates its own when
            // it opens the table.
            tableKey = GenerateTableKey(m_configuration.algorithm, m_configuration.strength);
            algorithm = GetEncryptionAlgorithmNumber(m_configuration.algorithm);
        }
        double sampled = 0.0;
        int64_t done = 0;
        bool exhausted = false;
        for (int64_t start = begin; start < end && done < intervals && IsEstimating(); start += Interval)
        {
            // Also applied between windows, so that a new configuration reaches the source before
            // it is moved.
            ApplyPendingConfiguration();
            if (m_source->MoveTo(start, ImPlaybackSourceToolkit::search_at_or_after) !=
                ImPlaybackSourceToolkit::move_status_ok)
                break;
            m_dataStale = true;
            sampled += static_cast<double>(SampleSizes(start + Window, end, *helper, tableKey, algorithm, exhausted));
            ++done;
            // When the source has run out, the remaining windows hold nothing, so the progress
            // goes straight to 100.
            SetProgress(
                exhausted ? 100
                          : static_cast<int64_t>(static_cast<uint64_t>(done) * 100 / static_cast<uint64_t>(intervals)));
            if (exhausted)
                break;
        }
        // Scales from the sampled time to the whole span. For 90 s there are three windows of 10
        // s, so the factor is 90000 / (10000 * 3) = 3, and 2 MB sampled become 6 MB.
        estimate = intervals > 0
                       ? static_cast<uint64_t>(sampled * (static_cast<double>(span) / (static_cast<double>(Window) *
                                                                                       static_cast<double>(intervals))))
                       : 0;
        SetProgress(100);
        // Inside the try block, so that an error while disconnecting is reported like the others;
        // the clean-up then finds no source and does nothing.
        ReleaseSource();
    }
    catch (const ImToolkitError&)
    {
        m_estimationState.store(0);
        CleanUpEstimation();
        throw;
    }
    catch (const NmError::CmError& error)
    {
        m_estimationState.store(0);
        CleanUpEstimation();
        throw CmStreamError<3>(error.GetDescription());
    }
    // Reads the state and returns it to idle in one step, so a StopEstimation cannot slip in
    // between the two and be lost.
    const bool cancelled = m_estimationState.exchange(0) == 2;
    return cancelled ? export_status_stopped : export_status_done;
}

// Drops its own errors, so the one that ended the estimation is what the caller sees.
void CmQVTStorageExportToolkit::CleanUpEstimation()
{
    try
    {
        ReleaseSource();
    }
    catch (const NmError::CmError&)
    {
    }
    catch (const ImToolkitError&)
    {
    }
}

uint64_t CmQVTStorageExportToolkit::SampleSizes(int64_t windowEnd, int64_t spanEnd,
                                                NmDatabase::ExportDatabase::IExportEstimationHelper& helper,
                                                const std::string& tableKey, uint32_t algorithm, bool& exhausted)
{
    NmDatabase::ExportDatabase::CmRecordedSignatureHelper signatures;
    uint64_t bytes = 0;
    // The search may land far behind the window's start: with a window from 0 to 10000 and the
    // first item at 25000, the loop is not entered and the window adds 0 bytes.
    int64_t cursor = GetCurrentData().GetBeginTimeStamp();
    while (cursor < windowEnd && cursor < spanEnd && IsEstimating())
    {
        ApplyPendingConfiguration();
        const ImData& item = GetCurrentData();
        // The loop condition tests the item counted last, this line the one about to be counted.
        // With a window end of 10000, an item at 10000 is still counted and then ends the loop,
        // while one at 10040 is left out.
        if (item.GetBeginTimeStamp() > windowEnd)
            break;
        std::optional<std::vector<ImMediaData*>> elements;
        if (const auto* vector = VectorOf(item))
            elements = vector->GetMediaData();
        const CmRecord& record = CreateRecordFromData(item, elements ? &*elements : nullptr);
        // Adds up what the export would store for the item: the recorded signatures, an estimate
        // for the exported ones, and the record itself, encrypted or plain.
        bytes += GetRecordedSignaturesSize(item, m_configuration.recordedSignatures == 1, signatures);
        if (m_configuration.exportedSignatures != 0)
            bytes += helper.EstimateSignatureSize(record);
        bytes +=
            m_configuration.encryptionOn ? helper.EstimateEncryptedSize(record, tableKey, algorithm) : record.GetSize();
        // Kept as a number, since the item is replaced by the fetch below and its begin is needed
        // for the comparison.
        cursor = item.GetBeginTimeStamp();
        if (m_source->MoveNext() != ImPlaybackSourceToolkit::move_status_ok)
        {
            // Tells EstimateSize that later windows need no search. It stays false when the loop
            // ends at the window's end or by a stop.
            exhausted = true;
            break;
        }
        m_dataStale = true;
        // Two items with the same begin are an error here as in the export. After a stop the next
        // item is not fetched for this check.
        if (IsEstimating() && GetCurrentData().GetBeginTimeStamp() == cursor)
            throw CmStreamError<0>("Estimation received two consecutive data records with same time stamp: " +
                                   TimeText(cursor));
    }
    return bytes;
}
} // namespace NmToolkit
