#pragma once

#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/GrowingRead.h"
#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/Request.h"
#include "Database/Protocol/RequestLimit.h"
#include "Database/Protocol/Response.h"
#include "Database/Protocol/ResponseError.h"
#include "Database/Protocol/WireTime.h"
#include "Database/ClientErrors/RequestError.h"
#include "Database/Records/Record.h"

#include "Primitives/Common/Location.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace NmDatabase
{
// Where a message keeps the record body's fields in its fixed part; begin and end stand first.
struct SmRecordLayout
{
    size_t fixedSize;
    size_t metaDataAt;
    size_t sizeAt;
    size_t countAt;
    // What every nested message's header carries: the request's id or the response's type.
    uint16_t nestedCode;
    // Times out of range are refused before the data arrives.
    bool checksTimesFirst;
};

// The record body that the add record request and the record response share: the fixed part in
// wire form, then the record's data bytes, or instead each sub-record as a nested message of the
// same class. A transfer may stop wherever the stream stops and resumes on the next call; once
// complete it starts afresh. `Header` is CmRequest or CmResponse, whose error the body throws:
// kind 0 for what it refuses. `Message` keeps its body as m_body.
template <class Message, class Header, SmRecordLayout Layout> class CmRecordBody
{
public:
    static constexpr uint64_t MaximumData = 67108864;
    // A record counts its sub-records in 16 bits.
    static constexpr uint64_t MaximumSubRecords = 65535;

    // For sending: the record's times, meta data and size go into the fixed part; a record by
    // reference stays the caller's and must outlive the body.
    void SetRecord(const CmRecord& record);
    void SetRecord(std::unique_ptr<CmRecord> record);
    // A sub-record sent after the fixed part instead of the data bytes; the count follows.
    void AddSubRecord(std::unique_ptr<Message> subRecord);

    uint8_t* GetFixed() { return m_fixed.data(); }
    const uint8_t* GetFixed() const { return m_fixed.data(); }
    // Null until a record was set or received.
    const CmRecord* GetRecord() const { return m_record; }
    // The bytes of the current body moved so far; 0 between transfers.
    uint64_t GetProgress() const { return m_progress; }
    void ResetProgress() { m_progress = 0; }

    // `message` is the body's own: its header goes first.
    bool Send(Message& message, ImBlockingOutputStream& output);
    bool Receive(ImBlockingInputStream& input);

    // Reads the header of a nested message; one of another message: kind 0.
    static void ReceiveNestedHeader(Header& reader, ImBlockingInputStream& input);

private:
    static constexpr bool IsRequest = std::is_same_v<Header, CmRequest>;

    static bool SendHeader(Message& message, ImBlockingOutputStream& output);
    static bool SendNested(Message& message, ImBlockingOutputStream& output);
    static bool ReceiveNested(Message& message, ImBlockingInputStream& input);
    [[noreturn]] static void Refuse(std::string location, const std::string& text);
    static void CheckLimit(uint64_t value, uint64_t limit, const char* text);

    uint64_t AnnouncedSize() const { return LoadNet32(&m_fixed[Layout.sizeAt]); }
    uint64_t AnnouncedCount() const { return LoadNet32(&m_fixed[Layout.countAt]); }
    void StoreFields(const CmRecord& record);
    void MakeRecord();

    std::array<uint8_t, Layout.fixedSize> m_fixed{};
    const CmRecord* m_record = nullptr;
    std::unique_ptr<CmRecord> m_ownedRecord;
    std::vector<std::unique_ptr<Message>> m_subRecords;
    std::string m_data; // a received record's data until it is complete
    bool m_isSubRecord = false;
    uint64_t m_progress = 0;
    uint64_t m_index = 0;
    bool m_headerSent = false;
    bool m_subHeaderRead = false;
    Header m_headerReader;
};

// The message families differ only in their names for the same steps.
template <class Message, class Header, SmRecordLayout Layout>
bool CmRecordBody<Message, Header, Layout>::SendHeader(Message& message, ImBlockingOutputStream& output)
{
    if constexpr (IsRequest)
        return message.CmRequest::SendRequest(output);
    else
        return message.CmResponse::SendResponse(output);
}

template <class Message, class Header, SmRecordLayout Layout>
bool CmRecordBody<Message, Header, Layout>::SendNested(Message& message, ImBlockingOutputStream& output)
{
    if constexpr (IsRequest)
        return message.SendRequest(output);
    else
        return message.SendResponse(output);
}

template <class Message, class Header, SmRecordLayout Layout>
bool CmRecordBody<Message, Header, Layout>::ReceiveNested(Message& message, ImBlockingInputStream& input)
{
    if constexpr (IsRequest)
        return message.ReceiveRequest(input);
    else
        return message.ReceiveResponse(input);
}

template <class Message, class Header, SmRecordLayout Layout>
void CmRecordBody<Message, Header, Layout>::ReceiveNestedHeader(Header& reader, ImBlockingInputStream& input)
{
    if constexpr (IsRequest)
    {
        reader.ReceiveRequest(input);
        if (reader.GetId() != Layout.nestedCode)
            Refuse(QM_LOCATION, "Expected to receive an add record request, but something else arrived!");
    }
    else
    {
        reader.ReceiveResponse(input);
        if (reader.GetType() != Layout.nestedCode)
            Refuse(QM_LOCATION, "Expected to receive a record response, but something else arrived!");
    }
}

template <class Message, class Header, SmRecordLayout Layout>
void CmRecordBody<Message, Header, Layout>::Refuse(std::string location, const std::string& text)
{
    if constexpr (IsRequest)
        throw CmRequestError(std::move(location), text, CmRequestError::MalformedKind);
    else
        throw CmResponseError(std::move(location), text, CmResponseError::ContentKind);
}

template <class Message, class Header, SmRecordLayout Layout>
void CmRecordBody<Message, Header, Layout>::CheckLimit(uint64_t value, uint64_t limit, const char* text)
{
    if constexpr (IsRequest)
        CheckRequestLimit(value, limit, text);
    else
        CheckResponseLimit(value, limit, text);
}

template <class Message, class Header, SmRecordLayout Layout>
void CmRecordBody<Message, Header, Layout>::StoreFields(const CmRecord& record)
{
    StoreNet64(&m_fixed[0], TimeStampToWire(record.GetBeginTime()));
    StoreNet64(&m_fixed[8], TimeStampToWire(record.GetEndTime()));
    StoreNet64(&m_fixed[Layout.metaDataAt], record.GetMetaData());
    StoreNet32(&m_fixed[Layout.sizeAt], static_cast<uint32_t>(record.GetSize()));
}

template <class Message, class Header, SmRecordLayout Layout>
void CmRecordBody<Message, Header, Layout>::SetRecord(const CmRecord& record)
{
    m_record = &record;
    StoreFields(record);
}

template <class Message, class Header, SmRecordLayout Layout>
void CmRecordBody<Message, Header, Layout>::SetRecord(std::unique_ptr<CmRecord> record)
{
    m_record = record.get();
    m_ownedRecord = std::move(record);
    StoreFields(*m_record);
}

template <class Message, class Header, SmRecordLayout Layout>
void CmRecordBody<Message, Header, Layout>::AddSubRecord(std::unique_ptr<Message> subRecord)
{
    m_subRecords.push_back(std::move(subRecord));
    // The count says what follows on the wire: the listed sub-records.
    StoreNet32(&m_fixed[Layout.countAt], static_cast<uint32_t>(m_subRecords.size()));
}

template <class Message, class Header, SmRecordLayout Layout>
bool CmRecordBody<Message, Header, Layout>::Send(Message& message, ImBlockingOutputStream& output)
{
    if (!m_headerSent)
    {
        if (!SendHeader(message, output))
            return false;
        m_headerSent = true;
    }
    if (!WritePart(output, m_fixed.data(), m_progress, 0, Layout.fixedSize))
        return false;
    if (m_subRecords.empty())
    {
        const uint64_t end = Layout.fixedSize + AnnouncedSize();
        if (!WritePart(output, m_record->GetData(), m_progress, Layout.fixedSize, end))
            return false;
    }
    for (; m_index < m_subRecords.size(); ++m_index)
        if (!SendNested(*m_subRecords[m_index], output))
            return false;
    m_progress = 0;
    m_index = 0;
    m_headerSent = false;
    return true;
}

template <class Message, class Header, SmRecordLayout Layout>
bool CmRecordBody<Message, Header, Layout>::Receive(ImBlockingInputStream& input)
{
    constexpr uint64_t fixed = Layout.fixedSize;
    if (m_progress < fixed)
    {
        m_progress += input.Read(m_fixed.data() + m_progress, fixed - m_progress, 0);
        if (m_progress < fixed)
            return false;
    }
    const uint64_t size = AnnouncedSize();
    const uint64_t count = AnnouncedCount();
    if (m_progress == fixed)
    {
        if (size > MaximumData)
            Refuse(QM_LOCATION, "No record larger than " + std::to_string(MaximumData) + " bytes is allowed!");
        // The record keeps no second level, and each level would cost an object and a frame.
        if (count > 0 && m_isSubRecord)
            Refuse(QM_LOCATION, "Sub records must not contain sub records!");
        CheckLimit(count, MaximumSubRecords,
                   " sub records are allowed to be packed within a single request / response!");
        if constexpr (Layout.checksTimesFirst)
        {
            TimeStampFromWire(LoadNet64(&m_fixed[0]));
            TimeStampFromWire(LoadNet64(&m_fixed[8]));
        }
        m_ownedRecord.reset();
        m_record = nullptr;
        m_subRecords.clear();
        m_data.clear();
        m_index = 0;
        m_subHeaderRead = false;
        if (count > 0)
            ++m_progress; // the preparation above is done once
    }
    if (count == 0)
    {
        const uint64_t end = fixed + size;
        if (size <= FirstReadPiece)
        {
            // Small enough to take room for at once: straight into the record's buffer.
            if (m_progress == fixed)
                MakeRecord();
            if (m_progress < end)
            {
                m_progress += input.Read(m_ownedRecord->GetData() + (m_progress - fixed), end - m_progress, 0);
                if (m_progress < end)
                    return false;
            }
            m_progress = 0;
            return true;
        }
        if (!ReadGrowing(input, m_data, m_progress, fixed, end))
            return false;
        MakeRecord();
        m_progress = 0;
        return true;
    }
    for (; m_index < count; ++m_index)
    {
        // Each nested object is made as its message arrives, not ahead of the bytes.
        if (m_index == m_subRecords.size())
        {
            m_subRecords.push_back(std::make_unique<Message>());
            m_subRecords.back()->m_body.m_isSubRecord = true;
        }
        if (!m_subHeaderRead)
        {
            ReceiveNestedHeader(m_headerReader, input);
            m_subHeaderRead = true;
        }
        if (!ReceiveNested(*m_subRecords[m_index], input))
            return false;
        m_subHeaderRead = false;
    }
    MakeRecord();
    m_progress = 0;
    m_index = 0;
    return true;
}

// The record is made once its bytes are in, so an announced size costs nothing unsent. A parent
// gets the room its sub-records take, never more than it announced.
template <class Message, class Header, SmRecordLayout Layout> void CmRecordBody<Message, Header, Layout>::MakeRecord()
{
    std::vector<const CmRecord*> subRecords;
    for (const auto& sub : m_subRecords)
        subRecords.push_back(sub->GetRecord());
    std::unique_ptr<CmRecord> record =
        MakeReceivedRecord(AnnouncedSize(), m_data, LoadNet64(&m_fixed[0]), LoadNet64(&m_fixed[8]),
                           LoadNet64(&m_fixed[Layout.metaDataAt]), subRecords);
    m_record = record.get();
    m_ownedRecord = std::move(record);
}
} // namespace NmDatabase
