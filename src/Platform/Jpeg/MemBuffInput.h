#pragma once

#include "Platform/Jpeg/BaseStream.h"

#include <cstdint>

namespace UIC
{
// A read view of caller memory; the bytes are not copied and must outlive the decoding.
class CMemBuffInput : public BaseStream
{
public:
    // Fails only for a null buffer or a negative size.
    TStatus Open(const uint8_t* buffer, int size);
    TStatus Close();
    TStatus Size(uint64_t& size) override;
    TStatus Position(uint64_t& position) override;

    const uint8_t* Data() const { return m_data; }
    uint64_t Length() const { return m_length; }

private:
    const uint8_t* m_data = nullptr;
    uint64_t m_length = 0;
};
} // namespace UIC
