#include "Database/Security/SignatureData.h"

#include "Database/Security/Hashing.h"

#include <vector>

namespace NmDatabase::Signatures
{
std::string ComputeSignatureHash(const SmSignatureData& data, const std::string& previousHash)
{
    std::vector<std::string> texts{data.initialHash};
    texts.reserve(data.hashes.size() + 1);
    for (const auto& entry : data.hashes)
        texts.push_back(entry.second);
    return CalculateChainHash(texts, data.isFinal ? 0xFF : 0x00, previousHash, data.algorithm);
}
} // namespace NmDatabase::Signatures
