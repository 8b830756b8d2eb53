/*
 * Writes and reads the current byte form of one signature. SerializeTo and DeserializeFromBuffer
 * are mirror images: the fields have no names in the bytes, so a change to the order in one needs
 * the same change in the other. The magic and both versions are checked before any field is
 * touched.
 */
#include "Database/Security/Version4SignatureSerializer.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Security/PublicKeyCertificateSerializer.h"
#include "Database/Security/SignatureTokens.h"

namespace NmDatabase::Signatures::Version4
{
namespace
{
constexpr int64_t HeaderVersion = 1;
constexpr int64_t SerializationVersion = 1;
} // namespace

void SignatureSerializer::SerializeTo(BaseSerializationOutputStream& stream, const SmSignatureData& data)
{
    // The explicit size leaves out the terminating zero, so 18 bytes are written, and the reader
    // asks for as many.
    stream.WriteBytes(std::string(Magic, MagicSize));
    SignatureSerializationOutputHelper output(stream);
    output.WriteInteger(HeaderVersion);
    output.WriteInteger(SerializationVersion);
    output.WriteString(data.initialHash);
    // The count goes first, since nothing marks the end of the hashes for the reader.
    output.WriteInteger(static_cast<int64_t>(data.hashes.size()));
    for (const auto& [slice, hash] : data.hashes)
    {
        output.WriteTimeStamp(slice.GetBegin());
        output.WriteTimeStamp(slice.GetEnd());
        output.WriteString(hash);
    }
    output.WriteString(data.signature);
    output.WriteBool(data.isFinal);
    SerializePublicKeyCertificate(output, *data.publicKeyCertificate);
    output.WriteInteger(data.algorithm);
    output.WriteString(data.legacyPreviousHash);
}

void SignatureSerializer::DeserializeFromBuffer(SmSignatureData& data, const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr)
        throw CmDatabaseError(QM_LOCATION, "Attempt to deserialize signature from nullptr", 0);
    BufferInputStream stream(bytes, size);
    SignatureSerializationInputHelper input(stream);
    const std::string magic = input.ReadBytes(MagicSize);
    if (magic != std::string(Magic, MagicSize))
        ThrowSerializerError(QM_PLACE, "Unexpected magic:" + magic);
    const int64_t headerVersion = input.ReadInteger();
    if (headerVersion != HeaderVersion)
        ThrowSerializerError(QM_PLACE, "Unexpected version:" + std::to_string(headerVersion));
    if (input.ReadInteger() != SerializationVersion)
        ThrowSerializerError(QM_PLACE, "Wrong serialization version");
    // From here on the fields are filled in place, so an error further down leaves the data partly
    // changed.
    data.initialHash = input.ReadString();
    const int64_t count = input.ReadInteger();
    // A count beyond the bytes present fails at the first missing token; nothing is reserved.
    for (int64_t i = 0; i < count; ++i)
    {
        const NmTimeStamp::CmTimeStamp begin = input.ReadTimeStamp();
        const NmTimeStamp::CmTimeStamp end = input.ReadTimeStamp();
        // Entries are added to what the map already holds, so the caller should pass fresh data; a
        // repeated slice keeps the last hash.
        data.hashes[NmTimeStamp::CmTimeSlice(begin, end)] = input.ReadString();
    }
    data.signature = input.ReadString();
    data.isFinal = input.ReadBool();
    data.publicKeyCertificate = DeserializePublicKeyCertificate(input);
    // The stored number goes through ToSigningAlgorithm rather than a plain cast to the field's
    // type.
    data.algorithm = ToSigningAlgorithm(input.ReadInteger());
    data.legacyPreviousHash = input.ReadString();
}
} // namespace NmDatabase::Signatures::Version4
