#pragma once

#include <cstdint>
#include <string>

namespace NmCommon
{
// MD5 digests (RFC 1321) as lowercase hexadecimal text. MD5 is not a FIPS-approved algorithm:
// on a machine in FIPS mode the context still constructs, but every Update (and so the
// finishing GetHexDigest) throws NmError::CmError. The mode is read when the context is
// constructed or reset.
class CmMD5
{
public:
    CmMD5();

    // Starts a new digest and reads the FIPS mode again.
    void Reset();
    void Update(const void* data, uint32_t length);
    // Finishes the digest, returns its 32 characters and wipes the context; Reset before reuse.
    std::string GetHexDigest();

private:
    void Transform(const uint8_t* block);

    uint32_t m_state[4];
    // Message length in bits, low word first.
    uint32_t m_count[2];
    uint8_t m_buffer[64];
    bool m_fips;
};
} // namespace NmCommon
