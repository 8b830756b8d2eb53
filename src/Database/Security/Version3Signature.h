#pragma once

#include "Database/Security/SignatureData.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The older stored form of signatures, only read: each signature carries its whole chain of
// predecessors, and its hash covers its predecessor's hash.
namespace NmDatabase::Signatures::Version3
{
// One signature of a chain; its predecessor is the next node of the chain.
struct SmNode
{
    SmSignatureData data;
};

// What the reader has met so far in one buffer: the first object of each kind carries more
// numbers.
struct SmReaderState
{
    bool seenNode = false;
    int64_t version = 0;
    bool seenMap = false;
    bool seenDSA = false;
    int64_t dsaVersion = 0;
    bool seenECDSA = false;
};

class BoostSignatureDeserializer
{
public:
    // The chain, root first, then each predecessor. Read without recursion: a chain is bounded
    // only by the bytes present. A buffer that holds no signature is refused with
    // "Signature serializer error:No signature in buffer".
    static std::vector<SmNode> DeserializeFromBuffer(SmReaderState& state, const uint8_t* bytes, size_t size);
};

// The hash of every node of the chain, root first; each covers the hash of the node after it.
std::vector<std::string> ComputeChainHashes(const std::vector<SmNode>& chain);

// The root in the current form: its own fields and its predecessor's hash as legacyPreviousHash.
SmSignatureData ConvertToVersion4(const uint8_t* bytes, size_t size);
} // namespace NmDatabase::Signatures::Version3
