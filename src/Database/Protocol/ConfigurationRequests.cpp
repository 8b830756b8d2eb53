/*
 * Carries table and storage configurations to the peer and back into records. The table request
 * packs its numbers, flags and text lengths into one fixed block followed by the two texts, while
 * the storage request writes a count and then each entry value by value. Sizes are checked twice,
 * when a request is built from a configuration and again when one is received, there before the
 * bytes they announce are read. Send and receive must name the fields in the same order, because
 * nothing on the wire identifies them.
 */
#include "Database/Protocol/ConfigurationRequests.h"

#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/FixedPartRequest.h"
#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/RequestLimit.h"
#include "Database/ClientErrors/RequestError.h"

#include "Primitives/Common/Location.h"

namespace NmDatabase
{
namespace
{
constexpr const char* Strings = " characters are allowed in strings!";

// A prefixed text, its count checked before any of its bytes.
void ReadBoundedString(ImBlockingInputStream& input, std::string& text)
{
    const uint32_t size = input.ReadUInt32();
    CheckRequestLimit(size, MaximumWholeText, Strings);
    input.ReadString(text, size);
}

// A flag takes a whole 32-bit number; the senders write 1 or 0, but anything other than zero
// counts as true.
bool ReadFlag(ImBlockingInputStream& input)
{
    return input.ReadUInt32() != 0;
}

// Refuses an oversized configuration while the request is being built, before any byte of it has
// gone out.
void CheckFits(bool fits)
{
    if (!fits)
        throw CmRequestError(QM_LOCATION, "The configuration does not fit the request!", CmRequestError::MalformedKind);
}
} // namespace

CmRequestApplyTableConfiguration::CmRequestApplyTableConfiguration()
    : CmRequest(121)
{
}

CmRequestApplyTableConfiguration::CmRequestApplyTableConfiguration(const SmTableConfiguration& configuration)
    : CmRequest(121)
    , m_tableName(configuration.m_tableName)
    , m_description(configuration.m_description)
{
    // Must come before the lengths are stored: it keeps the sender within the limit the receiver
    // enforces.
    CheckFits(m_tableName.size() <= MaximumWholeText && m_description.size() <= MaximumWholeText);
    // The block holds the name length at 0, the description length at 4, the second flag at 8, the
    // pre-buffer settings flag at 12, the mode at 16, the first flag at 20 and the 64-bit
    // milliseconds at 24, which fills its 32 bytes. The flags are not in the order of their names,
    // and GetConfiguration reads the same offsets.
    StoreNet32(&m_fixed[0], static_cast<uint32_t>(m_tableName.size()));
    StoreNet32(&m_fixed[4], static_cast<uint32_t>(m_description.size()));
    StoreNet32(&m_fixed[8], configuration.m_secondFlag ? 1 : 0);
    StoreNet32(&m_fixed[12], configuration.m_preBufferSettingsGiven ? 1 : 0);
    StoreNet32(&m_fixed[16], configuration.m_preBufferMode);
    StoreNet32(&m_fixed[20], configuration.m_firstFlag ? 1 : 0);
    StoreNet64(&m_fixed[24], static_cast<uint64_t>(configuration.m_bufferedMillisecondsToKeep));
}

// Puts the record together from the fixed block and the two texts. On a default-constructed
// request the block is all zeros, so the flags come out false, the numbers zero and the texts
// empty.
SmTableConfiguration CmRequestApplyTableConfiguration::GetConfiguration() const
{
    SmTableConfiguration configuration;
    configuration.m_tableName = m_tableName;
    configuration.m_description = m_description;
    configuration.m_preBufferSettingsGiven = LoadNet32(&m_fixed[12]) != 0;
    configuration.m_preBufferMode = LoadNet32(&m_fixed[16]);
    configuration.m_bufferedMillisecondsToKeep = static_cast<int64_t>(LoadNet64(&m_fixed[24]));
    configuration.m_firstFlag = LoadNet32(&m_fixed[20]) != 0;
    configuration.m_secondFlag = LoadNet32(&m_fixed[8]) != 0;
    return configuration;
}

bool CmRequestApplyTableConfiguration::SendRequest(ImBlockingOutputStream& output)
{
    // Outside the try, so a failure while sending the header is not wrapped in this request's own
    // message.
    CmRequest::SendRequest(output);
    try
    {
        output.WriteBytes(m_fixed.data(), m_fixed.size());
        // Raw, because both lengths already went out in the fixed block; a prefixed write would
        // add a count the receiver does not expect.
        output.WriteRawString(m_tableName);
        output.WriteRawString(m_description);
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmRequestError(QM_LOCATION, "Error sending apply table configuration request!", CmRequestError::SendKind,
                             error);
    }
}

bool CmRequestApplyTableConfiguration::ReceiveRequest(ImBlockingInputStream& input)
{
    try
    {
        // The lengths come first, and the texts follow without any separator. With lengths 5 and
        // 3, the bytes "tableabc" give the name "table" and the description "abc".
        input.ReadBytes(m_fixed.data(), m_fixed.size());
        const uint32_t nameSize = LoadNet32(&m_fixed[0]);
        CheckRequestLimit(nameSize, MaximumWholeText, " characters are allowed in table names!");
        input.ReadString(m_tableName, nameSize);
        const uint32_t descriptionSize = LoadNet32(&m_fixed[4]);
        CheckRequestLimit(descriptionSize, MaximumWholeText, " characters are allowed in table descriptions!");
        input.ReadString(m_description, descriptionSize);
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmRequestError(QM_LOCATION, "Error receiving apply table configuration request!",
                             CmRequestError::ReceiveKind, error);
    }
}

CmRequestApplyStorageConfiguration::CmRequestApplyStorageConfiguration()
    : CmRequest(122)
{
}

CmRequestApplyStorageConfiguration::CmRequestApplyStorageConfiguration(std::vector<SmStorageConfiguration> entries)
    : CmRequest(122)
    , m_entries(std::move(entries))
{
    // Once false it stays false, so a single check after the loop covers the entry count and the
    // four texts of each entry.
    bool fits = m_entries.size() <= MaximumEntries;
    for (const SmStorageConfiguration& entry : m_entries)
        for (const std::string* text :
             {&entry.m_bankId, &entry.m_description, &entry.m_firstArchiveDirectory, &entry.m_secondArchiveDirectory})
            fits = fits && text->size() <= MaximumWholeText;
    CheckFits(fits);
}

bool CmRequestApplyStorageConfiguration::SendRequest(ImBlockingOutputStream& output)
{
    CmRequest::SendRequest(output);
    output.WriteUInt64(m_entries.size());
    for (const SmStorageConfiguration& entry : m_entries)
    {
        output.WriteString(entry.m_bankId);
        output.WriteString(entry.m_description);
        output.WriteUInt64(entry.m_maximumSizeMegabytes);
        // Goes out as 64 bits, although the receiver accepts only values that fit 32.
        output.WriteUInt64(entry.m_maximumAgeMinutes);
        output.WriteUInt32(entry.m_archivingEnabled ? 1 : 0);
        output.WriteUInt32(entry.m_archiveIntervalMinutes);
        output.WriteString(entry.m_firstArchiveDirectory);
        output.WriteString(entry.m_secondArchiveDirectory);
        output.WriteUInt32(entry.m_archiveFlag ? 1 : 0);
        // The delay is signed and travels as its 32-bit pattern: -1 goes out as 0xFFFFFFFF and the
        // receiver's cast turns it back into -1. The signed schedule fields below are handled in
        // the same way.
        output.WriteUInt32(static_cast<uint32_t>(entry.m_archiveDelayMilliseconds));
        const SmScheduleSettings& schedule = entry.m_schedule;
        output.WriteUInt32(schedule.m_enabled ? 1 : 0);
        output.WriteTimeStamp(schedule.m_start);
        output.WriteUInt32(static_cast<uint32_t>(schedule.m_frequencyType));
        output.WriteUInt32(schedule.m_frequencyValue);
        output.WriteUInt32(static_cast<uint32_t>(schedule.m_relativeWeek));
        output.WriteUInt32(schedule.m_recurrence);
        output.WriteUInt32(static_cast<uint32_t>(schedule.m_subDayType));
        output.WriteUInt32(schedule.m_subDayInterval);
        output.WriteTimeSpan(schedule.m_windowStart);
        output.WriteTimeSpan(schedule.m_windowEnd);
    }
    return true;
}

// Mirrors SendRequest field by field; a field added to one has to be added to the other at the
// same place.
bool CmRequestApplyStorageConfiguration::ReceiveRequest(ImBlockingInputStream& input)
{
    // Without this, receiving into a used object would append to its earlier entries.
    m_entries.clear();
    const uint64_t count = input.ReadUInt64();
    // Bounds the loop before it starts; the vector then grows only as entries really arrive.
    CheckRequestLimit(count, MaximumEntries, " storage entries are allowed to be packed within a single request!");
    for (uint64_t i = 0; i < count; ++i)
    {
        // Filled as a local and appended only when complete, so a failure halfway leaves no partly
        // read entry in the list, though the earlier ones remain.
        SmStorageConfiguration entry;
        ReadBoundedString(input, entry.m_bankId);
        ReadBoundedString(input, entry.m_description);
        entry.m_maximumSizeMegabytes = input.ReadUInt64();
        const uint64_t age = input.ReadUInt64();
        // Without the check the cast below would drop the high bits, and an age of 4294967296
        // would silently become 0.
        if (age > UINT32_MAX)
            throw CmRequestError(QM_LOCATION, "The maximum age does not fit its field!", CmRequestError::MalformedKind);
        entry.m_maximumAgeMinutes = static_cast<uint32_t>(age);
        entry.m_archivingEnabled = ReadFlag(input);
        entry.m_archiveIntervalMinutes = input.ReadUInt32();
        ReadBoundedString(input, entry.m_firstArchiveDirectory);
        ReadBoundedString(input, entry.m_secondArchiveDirectory);
        entry.m_archiveFlag = ReadFlag(input);
        entry.m_archiveDelayMilliseconds = static_cast<int32_t>(input.ReadUInt32());
        SmScheduleSettings& schedule = entry.m_schedule;
        schedule.m_enabled = ReadFlag(input);
        input.ReadTimeStamp(schedule.m_start);
        schedule.m_frequencyType = static_cast<int32_t>(input.ReadUInt32());
        schedule.m_frequencyValue = input.ReadUInt32();
        schedule.m_relativeWeek = static_cast<int32_t>(input.ReadUInt32());
        schedule.m_recurrence = input.ReadUInt32();
        schedule.m_subDayType = static_cast<int32_t>(input.ReadUInt32());
        schedule.m_subDayInterval = input.ReadUInt32();
        input.ReadTimeSpan(schedule.m_windowStart);
        input.ReadTimeSpan(schedule.m_windowEnd);
        m_entries.push_back(std::move(entry));
    }
    return true;
}
} // namespace NmDatabase
