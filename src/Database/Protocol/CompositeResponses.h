#pragma once

#include "Database/Records/BankStatus.h"
#include "Database/Protocol/ElementListResponse.h"
#include "Database/Protocol/FixedResponses.h"
#include "Database/Protocol/ListResponses.h"
#include "Database/Protocol/Response.h"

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
    CmResponseInteger m_figures[3];
    CmResponseStringList m_path;
};

// Types 16, 18, 21 and 24: a list of responses of one class.
// The texts every list shares.
inline constexpr CmResponseListBase::SmTexts ListTexts = {
    "Error sending list response!", "Error receiving list response!", 5000,
    " list elements are allowed to be packed within a single request / response!",
    "Expected to receive an empty or non-empty list response, but something else arrived!"};

template <class Element, uint16_t Type> class CmResponseList : public CmResponseListBase
{
public:
    explicit CmResponseList(std::vector<std::unique_ptr<Element>> elements = {})
        : CmResponseListBase(Type, Upcast(std::move(elements)), ListTexts)
    {
    }
    // Null for an absent element.
    const Element* GetElement(size_t index) const { return static_cast<const Element*>(m_elements[index].get()); }
    size_t GetSize() const { return m_elements.size(); }

protected:
    std::unique_ptr<CmResponse> MakeElement() const override { return std::make_unique<Element>(); }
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
