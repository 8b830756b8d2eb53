#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/ImageServer/Communication/AuthorizationSettings.h"

#include <cstdint>
#include <map>
#include <string>

namespace NmToolkit
{
// What a storage export reads from "/toolkit/config".
struct SmExportConfiguration
{
    NmTimeStamp::CmTimeStamp beginTime;
    NmTimeStamp::CmTimeStamp endTime;
    bool removableMasksLifted = false;
    std::string bankPath;
    NmImageServer::SmAuthorizationSettings authorization; // only its password is used
    bool reexportDisallowed = false;
    std::string tableName;
    std::string tableDescription;
    std::map<std::string, std::string> metaData;
    bool encryptionOn = false;
    std::string algorithm;
    uint16_t strength = 0;
    std::string password;
    uint32_t recordedSignatures = 0; // 0 leave out, 1 include
    uint32_t exportedSignatures = 0; // 0 leave out, 1 include, 2 generate
    uint32_t signingAlgorithm = 2;
    bool failOnInvalidSignature = true;
    std::string trackToolkit; // the "track/toolkit" element as UTF-8 text
};

// Reads the export's configuration text; the first fault throws its CmInvalidArgumentError
// naming the key path, XML that does not parse CmInvalidArgumentError<2> naming "/toolkit".
// "DES" on a FIPS machine is refused with an NmError::CmError. With encryption on, a strength
// short of the cipher's key (56 for "DES", 128 otherwise) is CmInvalidArgumentError<1>, since
// the database would pad such a key by repeating its first character.
SmExportConfiguration ReadExportConfiguration(const std::string& configuration);

// The nested source read through the processing chain: a JPEG encoder over a conditional video
// decoder over the track's toolkit.
std::string InjectConditionalVideoDecoder(const std::string& trackToolkit, bool removableMasksLifted);

// A storage source configuration that reads the export table back.
std::string BuildReadBackConfiguration(const SmExportConfiguration& configuration);

// A random key of strength / 8 characters (one more for "DES") from [0-9A-Za-z].
std::string GenerateTableKey(const std::string& algorithm, uint16_t strength);
} // namespace NmToolkit
