#pragma once

#include "Database/Protocol/Response.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace NmDatabase
{
// The part the records response and the list responses share: a count, then each element, or
// for an absent one an empty-element marker. A received element must have the type of what
// MakeElement makes.
class CmResponseListBase : public CmResponse
{
public:
    struct SmTexts
    {
        const char* m_sending;
        const char* m_receiving;
        uint64_t m_maximumElements;
        const char* m_limit;
        const char* m_unexpected;
    };

    bool SendResponse(ImBlockingOutputStream& output) override;
    bool ReceiveResponse(ImBlockingInputStream& input) override;

protected:
    CmResponseListBase(uint16_t type, std::vector<std::unique_ptr<CmResponse>> elements, const SmTexts& texts);
    virtual std::unique_ptr<CmResponse> MakeElement() const = 0;

    template <class Element>
    static std::vector<std::unique_ptr<CmResponse>> Upcast(std::vector<std::unique_ptr<Element>> elements)
    {
        std::vector<std::unique_ptr<CmResponse>> base;
        for (auto& element : elements)
            base.push_back(std::move(element));
        return base;
    }

    std::vector<std::unique_ptr<CmResponse>> m_elements; // null: absent

private:
    const SmTexts& m_texts;
    std::array<uint8_t, 8> m_fixed{};
    uint64_t m_progress = 0;
    uint64_t m_index = 0;
    bool m_headerSent = false;
    bool m_elementHeaderRead = false;
    CmResponse m_headerReader;
    CmResponse m_emptyMarker{0};
};
} // namespace NmDatabase
