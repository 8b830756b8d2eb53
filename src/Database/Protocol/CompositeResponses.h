#pragma once

#include "Database/Core/Records/BankStatus.h"
#include "Database/Protocol/FixedResponses.h"
#include "Database/Protocol/ListResponses.h"
#include "Database/Protocol/Response.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace NmDatabase
{
// A response made of a fixed sequence of nested responses, each with its own header; a received
// nested header of another type: integrity error code 0 "Response error: response type mismatch!".
class CmCompositeResponse : public CmResponse
{
public:
    bool SendResponse(ImBlockingOutputStream& output) override;
    bool ReceiveResponse(ImBlockingInputStream& input) override;

protected:
    CmCompositeResponse(uint16_t type, std::vector<CmResponse*> parts, const char* sendMessage,
                        const char* receiveMessage);

private:
    std::vector<CmResponse*> m_parts;
    const char* m_sendMessage;
    const char* m_receiveMessage;
    bool m_headerSent = false;
    size_t m_part = 0;
    bool m_partHeaderRead = false;
    CmResponse m_headerReader;
};

// Type 15: one bank's share of a table's disk usage and the bank's path.
class CmResponseBankInfo : public CmCompositeResponse
{
public:
    CmResponseBankInfo();
    explicit CmResponseBankInfo(const SmTableDiskUsage& usage);
    const CmResponseDiskUsage& GetDiskUsage() const { return m_diskUsage; }
    const CmResponseStringList& GetPath() const { return m_path; }

private:
    CmResponseDiskUsage m_diskUsage;
    CmResponseStringList m_path;
};

// Type 23: a bank's availability (4 available, 0 not) and its path and storage id.
class CmResponseBankStatus : public CmCompositeResponse
{
public:
    CmResponseBankStatus();
    explicit CmResponseBankStatus(const SmBankStatus& status);
    const CmResponseInteger& GetAvailability() const { return m_availability; }
    const CmResponseStringList& GetTexts() const { return m_texts; }

private:
    CmResponseInteger m_availability;
    CmResponseStringList m_texts;
};

// Type 17: one file system's figures in three pairs and its path.
class CmResponseFilesystemDiskUsage : public CmCompositeResponse
{
public:
    CmResponseFilesystemDiskUsage();
    explicit CmResponseFilesystemDiskUsage(const SmFilesystemDiskUsage& usage);
    const CmResponseInteger& GetFigures(size_t index) const { return m_figures[index]; }
    const CmResponseStringList& GetPath() const { return m_path; }

private:
    std::array<CmResponseInteger, 3> m_figures;
    CmResponseStringList m_path;
};

// The list responses' own part: a count, then each element or an empty-element marker.
class CmResponseListBase : public CmResponse
{
public:
    static constexpr uint64_t MaximumElements = 5000;

    bool SendResponse(ImBlockingOutputStream& output) override;
    bool ReceiveResponse(ImBlockingInputStream& input) override;

protected:
    CmResponseListBase(uint16_t type, std::vector<std::unique_ptr<CmResponse>> elements);
    virtual std::unique_ptr<CmResponse> MakeElement() const = 0;

    std::vector<std::unique_ptr<CmResponse>> m_elements; // null: absent

private:
    std::array<uint8_t, 8> m_fixed{};
    uint64_t m_progress = 0;
    uint64_t m_index = 0;
    bool m_headerSent = false;
    bool m_elementHeaderRead = false;
    CmResponse m_headerReader;
    CmResponse m_emptyMarker{0};
};

// Types 16, 18, 21 and 24: a list of responses of one class.
template <class Element, uint16_t Type> class CmResponseList : public CmResponseListBase
{
public:
    explicit CmResponseList(std::vector<std::unique_ptr<Element>> elements = {})
        : CmResponseListBase(Type, Upcast(std::move(elements)))
    {
    }
    // Null for an absent element.
    const Element* GetElement(size_t index) const { return static_cast<const Element*>(m_elements[index].get()); }
    size_t GetSize() const { return m_elements.size(); }

protected:
    std::unique_ptr<CmResponse> MakeElement() const override { return std::make_unique<Element>(); }

private:
    static std::vector<std::unique_ptr<CmResponse>> Upcast(std::vector<std::unique_ptr<Element>> elements)
    {
        std::vector<std::unique_ptr<CmResponse>> base;
        for (auto& element : elements)
            base.push_back(std::move(element));
        return base;
    }
};

using CmResponseBankInfoList = CmResponseList<CmResponseBankInfo, 16>;
using CmResponseFilesystemDiskUsageList = CmResponseList<CmResponseFilesystemDiskUsage, 18>;
using CmResponseStringListList = CmResponseList<CmResponseStringList, 21>;

class CmResponseBankStatusList : public CmResponseList<CmResponseBankStatus, 24>
{
public:
    using CmResponseList::CmResponseList;
};
} // namespace NmDatabase
