#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What records and certificates are hashed with. A digest is always handled as its hexadecimal
// text, and that text is what signatures store and compare byte for byte: MD5 texts are lower
// case, SHA-256 texts upper case, so the letter case is part of the stored format.
namespace NmDatabase::Signatures
{
// The signing algorithm selector of the database configuration and of each table.
namespace SigningAlgorithm
{
constexpr uint32_t None = 0;
constexpr uint32_t MD5 = 1;
constexpr uint32_t SHA2 = 2;
} // namespace SigningAlgorithm

// An incremental hasher; one thread at a time.
class ImHashingAlgorithm
{
public:
    // The digest text of exactly these bytes; any computation in progress is discarded.
    virtual std::string& Calculate(std::string& output, const void* data, size_t length) = 0;
    virtual void Restart() = 0;
    virtual void Update(const void* data, size_t length) = 0;
    // Ends the computation and writes the digest text.
    virtual std::string& Final(std::string& output) = 0;
    virtual ~ImHashingAlgorithm() = default;
};
} // namespace NmDatabase::Signatures
