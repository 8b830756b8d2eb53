#pragma once

#include <cstdint>
#include <vector>

namespace NmImageServer
{
// The signature bytes an image server sends with recorded images. Opaque to the client: kept
// and handed on, never read. The read thread keeps the current bytes; each media response gets
// its own copy.
class CmSignaturesState
{
public:
    CmSignaturesState() = default;
    CmSignaturesState(const CmSignaturesState&) = default;
    CmSignaturesState& operator=(const CmSignaturesState&) = default;
    virtual ~CmSignaturesState() = default;

    std::vector<uint8_t> GetSignatures() const { return m_bytes; }
    // Exactly `size` bytes, the leading ones kept and new ones zero; returns where the caller
    // writes them. The caller bounds `size`.
    uint8_t* Resize(size_t size)
    {
        m_bytes.resize(size);
        return m_bytes.data();
    }
    bool IsEmpty() const { return m_bytes.empty(); }
    // Keeps the storage for the next signatures.
    void Clear() { m_bytes.clear(); }

private:
    std::vector<uint8_t> m_bytes;
};
} // namespace NmImageServer
