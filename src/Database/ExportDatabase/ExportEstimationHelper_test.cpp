#include "Database/ExportDatabase/ExportEstimationHelper.h"

#include "Database/Security/CertificateAlgorithm.h"

#include "Platform/FipsMode/FipsMode.h"
#include "Primitives/Common/Error.h"

#include <gtest/gtest.h>

#include <string>

using namespace NmDatabase;
using namespace NmDatabase::ExportDatabase;

namespace
{
CmRecord Record(size_t size)
{
    const std::string data(size, 'x');
    return CmRecord(SmRecordDescription{NmTimeStamp::CmTimeStamp(1'000), NmTimeStamp::CmTimeStamp(2'000), 0,
                                        data.size(), reinterpret_cast<const uint8_t*>(data.data())});
}

// Keys as the table hands them to its cipher: DES 8 bytes, AES 32.
std::string KeyOf(uint32_t algorithm)
{
    return algorithm == 1 ? "8 bytes!" : "thirty-two bytes of key for AES!";
}

// Counter mode keeps the length: an encrypted record is as large as its clear data, whatever
// the cipher's block size.
TEST(ExportEstimationHelper, EncryptedSizeIsTheClearSize)
{
    ExportEstimationHelper helper(Signatures::CertificateAlgorithm::ECDSA, false);
    for (const uint32_t algorithm : {1u, 2u})
        for (const size_t size : {0u, 1u, 8u, 15u, 16u, 17u, 1024u})
            EXPECT_EQ(size, helper.EstimateEncryptedSize(Record(size), KeyOf(algorithm), algorithm))
                << algorithm << " " << size;
}

TEST(ExportEstimationHelper, DesIsRefusedInFipsMode)
{
    const NmPlatform::CmFipsModeFaultScope scope;
    NmPlatform::CmFipsModeFaults::Inject(true);
    ExportEstimationHelper helper(Signatures::CertificateAlgorithm::ECDSA, false);
    EXPECT_THROW(helper.EstimateEncryptedSize(Record(16), KeyOf(1), 1), NmError::CmError);
    EXPECT_EQ(16u, helper.EstimateEncryptedSize(Record(16), KeyOf(2), 2));
}
} // namespace
