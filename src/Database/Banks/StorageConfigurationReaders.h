#pragma once

#include "Database/Banks/StorageBankConfiguration.h"

#include <rapidxml/rapidxml.hpp>

// The readers of a bank's "config.xml" below its root element, one per version. Failures are
// NmError::CmError, wrapped per level as "Error reading '<element>' node!".
namespace NmDatabase::XML
{
using storage_node_t = rapidxml::xml_node<char>;

class StorageConfigurationReaderV12
{
public:
    // Strict: an element the version does not know fails. A `storageversion` that is not a
    // number fails with "invalid stoi argument" or "stoi argument out of range".
    static void ReadStorageConfig(storage_node_t& root, SmStorageBankConfiguration& configuration);
    static void ReadStoragePasswords(storage_node_t& node, SmStorageBankConfiguration& configuration);
    static void ReadStoragePasswordEncryptionAlgorithm(storage_node_t& node, SmStorageBankConfiguration& configuration);
};

class StorageConfigurationReaderV11
{
public:
    // Lenient: unknown elements are skipped; the root's attributes are not read.
    static void ReadStorageConfigV11(storage_node_t& root, SmStorageBankConfigurationV11& configuration);
    static void ReadEncryption(storage_node_t& node, SmStorageBankConfigurationV11& configuration);
    static void ReadCookies(storage_node_t& node, SmStorageBankConfigurationV11& configuration);
};

class StorageConfigurationReaderShared
{
public:
    // The minimum time stamp unless a `last_successful_archive_run` gives RFC 3339 text.
    static void XMLReadArchive(storage_node_t& node, NmTimeStamp::CmTimeStamp& lastRun);
};
} // namespace NmDatabase::XML
