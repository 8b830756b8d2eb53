// Whole cache files through the streaming reader and the splitter, each fragment read as the
// bank loader reads it: every failure is the system's own error.
#include "Database/BankDocuments/CacheFileSaxParser.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"

#include "Primitives/Common/Error.h"
#include "Primitives/File/File.h"
#include "Primitives/Xerces/SaxReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
class CmFuzzConverter : public NmDatabase::IPasswordConverter
{
public:
    void ConvertPasswords(NmDatabase::SmConvertedPasswords& result, const std::string& a, const std::string&,
                          uint32_t) override
    {
        result.m_encryptedPassword = a;
    }
    uint32_t GetConversionMode() override { return 0; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    CmFuzzConverter converter;
    try
    {
        NmDatabase::CmXmlCacheFileSaxParser parser(
            [&](NmDatabase::BankConfigurationVersion version, const std::string& fragment)
            {
                try
                {
                    NmDatabase::SmTableBankCacheInformation table;
                    NmDatabase::ConfigurationSerializer::ReadTableCache(version, fragment, converter, table);
                }
                catch (const NmError::CmError&)
                {
                }
            });
        NmXerces::ReadFileOrString(NmFile::CmFile(), std::string(reinterpret_cast<const char*>(data), size), &parser);
    }
    catch (const NmError::CmError&)
    {
    }
    return 0;
}
