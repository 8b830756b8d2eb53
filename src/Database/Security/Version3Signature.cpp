/*
 * Reads the older token form of a signature chain and turns its root into the current form.
 * ConvertToVersion4 has DeserializeFromBuffer collect the nodes, then ComputeChainHashes condenses
 * the predecessors into one hash. The readers share one SmReaderState, because how many tokens to
 * read depends on what came earlier in the same buffer. Tokens are taken purely by position, so
 * the order of the reads is the format.
 */
#include "Database/Security/Version3Signature.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/PublicKeyCertificateSerializer.h"
#include "Database/Security/SignatureTokens.h"

namespace NmDatabase::Signatures::Version3
{
namespace
{
using Reader = BoostSignatureSerializationInputHelper;

// Passes over numbers that are not used here; they must still be read so that the next token lines
// up.
void Skip(Reader& reader, int count)
{
    for (int i = 0; i < count; ++i)
        reader.ReadInteger();
}

std::shared_ptr<const IPublicKeyCertificate> ReadDSA(Reader& reader, SmReaderState& state)
{
    const bool first = !state.seenDSA;
    if (first)
    {
        Skip(reader, 2);
        // Stored with the first DSA certificate only and kept in the state, because it decides for
        // later ones too whether an algorithm number follows.
        state.dsaVersion = reader.ReadInteger('\n');
        state.seenDSA = true;
    }
    else
        reader.ReadInteger('\n');
    Skip(reader, 1);
    const std::string identity = reader.ReadString();
    if (first)
        Skip(reader, 2);
    const std::string publicKey = reader.ReadString();
    const std::string signature = reader.ReadString();
    // Up to version 1 no algorithm number is stored; reading one would take a token of the next
    // item.
    const int64_t algorithm = state.dsaVersion > 1 ? reader.ReadInteger() : 1;
    return MakePublicKeyCertificate(CertificateAlgorithm::DSA, identity, publicKey, signature,
                                    static_cast<uint32_t>(algorithm));
}

std::shared_ptr<const IPublicKeyCertificate> ReadECDSA(Reader& reader, SmReaderState& state)
{
    if (!state.seenECDSA)
    {
        Skip(reader, 2);
        state.seenECDSA = true;
    }
    reader.ReadInteger('\n');
    Skip(reader, 1);
    const std::string identity = reader.ReadString();
    const std::string publicKey = reader.ReadString();
    const std::string signature = reader.ReadString();
    const int64_t algorithm = reader.ReadInteger();
    return MakePublicKeyCertificate(CertificateAlgorithm::ECDSA, identity, publicKey, signature,
                                    static_cast<uint32_t>(algorithm));
}

// Items up to the certificate; false when the node is absent (-1).
bool ReadNodeHead(Reader& reader, SmReaderState& state, SmSignatureData& data)
{
    if (ParseSignatureInteger(reader.ReadUntil(' ', '\n')) == -1)
        return false;
    if (!state.seenNode)
    {
        state.version = reader.ReadInteger('\n');
        state.seenNode = true;
    }
    Skip(reader, 1);
    data.initialHash = reader.ReadString();
    if (!state.seenMap)
        Skip(reader, 2);
    const int64_t count = reader.ReadInteger();
    // The first map has two numbers before the count and seven after it, a later one none and one,
    // so the flag may change only after both checks.
    Skip(reader, state.seenMap ? 1 : 7);
    state.seenMap = true;
    for (int64_t i = 0; i < count; ++i)
    {
        const NmTimeStamp::CmTimeStamp begin(reader.ReadInteger());
        const NmTimeStamp::CmTimeStamp end(reader.ReadInteger());
        data.hashes[NmTimeStamp::CmTimeSlice(begin, end)] = reader.ReadString();
    }
    data.signature = reader.ReadString();
    data.isFinal = reader.ReadInteger() != 0;
    // Before version 3 no kind number precedes the certificate, which is DSA.
    if (state.version < 3)
        data.publicKeyCertificate = ReadDSA(reader, state);
    else if (state.version == 3)
    {
        const int64_t kind = reader.ReadInteger();
        if (kind == CertificateAlgorithm::DSA)
            data.publicKeyCertificate = ReadDSA(reader, state);
        else if (kind == CertificateAlgorithm::ECDSA)
            data.publicKeyCertificate = ReadECDSA(reader, state);
    }
    return true;
}
} // namespace

std::vector<SmNode> BoostSignatureDeserializer::DeserializeFromBuffer(SmReaderState& state, const uint8_t* bytes,
                                                                      size_t size)
{
    if (bytes == nullptr)
        throw CmDatabaseError(QM_LOCATION, "Attempt to deserialize signature from nullptr", 0);
    BufferInputStream stream(bytes, size);
    Reader reader(stream);
    std::vector<SmNode> chain;
    // A node's selector follows its whole chain of predecessors: read the heads down the chain,
    // then the selectors back up.
    for (SmNode node; ReadNodeHead(reader, state, node.data); node = SmNode())
        chain.push_back(std::move(node));
    if (chain.empty())
        ThrowSerializerError(QM_PLACE, "No signature in buffer");
    // For a root A with predecessors B and C the buffer holds heads A, B, C, then -1, then the
    // selectors of C, B, A. Version 1 stores no selectors.
    for (auto node = chain.rbegin(); node != chain.rend(); ++node)
        node->data.algorithm = state.version > 1 ? ToSigningAlgorithm(reader.ReadInteger()) : SigningAlgorithm::MD5;
    return chain;
}

std::vector<std::string> ComputeChainHashes(const std::vector<SmNode>& chain)
{
    std::vector<std::string> hashes(chain.size());
    // Backwards, as each hash needs the one after it: three nodes give i = 2, 1, 0. The last node
    // hashes with an empty predecessor.
    for (size_t i = chain.size(); i-- > 0;)
    {
        hashes[i] = ComputeSignatureHash(chain[i].data, i + 1 < chain.size() ? hashes[i + 1] : std::string());
    }
    return hashes;
}

SmSignatureData ConvertToVersion4(const uint8_t* bytes, size_t size)
{
    SmReaderState state;
    std::vector<SmNode> chain = BoostSignatureDeserializer::DeserializeFromBuffer(state, bytes, size);
    // front() exists, because an empty chain was refused above. The root is moved out here, so
    // only the nodes after it may be read below.
    SmSignatureData data = std::move(chain.front().data);
    // With three nodes, nodes 1 and 2 are hashed and the hash of node 1 is kept.
    if (chain.size() > 1)
        data.legacyPreviousHash = ComputeChainHashes(std::vector<SmNode>(chain.begin() + 1, chain.end())).front();
    return data;
}
} // namespace NmDatabase::Signatures::Version3
