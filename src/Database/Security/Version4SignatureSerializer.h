#pragma once

#include "Database/Security/SerializationStreams.h"
#include "Database/Security/SignatureData.h"

#include <cstddef>
#include <cstdint>

// The byte form in which every signature is written: the magic, two versions, then the fields in
// their fixed order as space-separated tokens.
namespace NmDatabase::Signatures::Version4
{
class SignatureSerializer
{
public:
    // The 9-byte mark of this system's signatures followed by "Signature".
    static constexpr const char Magic[] = "Quelmark-Signature";
    static constexpr size_t MagicSize = sizeof(Magic) - 1;

    // Writes every field; the certificate must be present.
    static void SerializeTo(BaseSerializationOutputStream& stream, const SmSignatureData& data);
    // Fills `data` from the bytes; CmDatabaseError or CmSignaturesError on anything malformed.
    static void DeserializeFromBuffer(SmSignatureData& data, const uint8_t* bytes, size_t size);
};
} // namespace NmDatabase::Signatures::Version4
