#pragma once

#include "Primitives/TimeStamp/TimeSlice.h"

#include <cstdint>
#include <string>

namespace NmDatabase
{
// A table's record encryption as its column banks learn it.
struct SmTableEncryption
{
    uint32_t m_encryptionAlgorithm = 0;
    uint64_t m_sizeToEncrypt = 0;
    std::string m_password;
};

// What a column bank reports to its table bank: every change of its bytes and time range, at
// once and under the lock both share. Implemented by the table bank.
class ImColumnBankParent
{
public:
    // Sets the algorithm; only when it is not 0 also the password and the size to encrypt.
    virtual void GetEncryption(SmTableEncryption& encryption) = 0;
    // Rebuilds the table's time range from its column banks' ranges, after one of them shrank.
    virtual void RecalculateTimeRange() = 0;
    virtual void FreeFileSpace(uint64_t bytes) = 0;
    virtual void AllocateFileSpace(uint64_t bytes, bool propagate) = 0;
    virtual void ExtendTimeRange(const NmTimeStamp::CmTimeSlice& slice) = 0;

protected:
    ~ImColumnBankParent() = default;
};
} // namespace NmDatabase
