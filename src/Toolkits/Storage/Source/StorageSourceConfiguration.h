#pragma once

#include "Primitives/Common/CiString.h"
#include "Toolkits/ImageServer/Communication/AuthorizationSettings.h"
#include "Toolkits/Storage/Source/StorageColumn.h"

#include <string>
#include <vector>

namespace NmToolkit
{
// One bank directory to attach, under an alternate id made for this configuration; only the
// password of its authorization is used.
struct SmStorageBank
{
    std::string m_path;
    std::string m_alternateId;
    NmImageServer::SmAuthorizationSettings m_authorization;
};

// What the storage source reads: the tables (merged into one time line when there are several),
// the banks that hold them and where the database server comes from.
struct SmStorageSourceConfiguration
{
    bool m_nestedSource = false;
    bool m_includeArchives = true;
    storage_column_t m_navigationColumn = StorageColumnMedia;
    std::vector<NmCommon::cistring_t> m_tableNames;
    std::vector<SmStorageBank> m_banks;
    std::string m_nestedToolkit;

    // Clears what a parse appends to; the parse sets the other fields again.
    void Reset();
};

// Parses a storage source's toolkit configuration into `configuration`, which the caller has
// reset. Faults are CmInvalidArgumentError<2> naming what is missing or wrong: "Configuration"
// (empty text), "/toolkit/config/table", "/toolkit/config/table/name" (also for text that is
// not XML), "/toolkit/config/table[column]" (several tables along a column they cannot merge)
// or the searched bank path. A bank's authorization is the first one written in a bank element
// of the same path.
void LoadStorageSourceConfiguration(const std::string& text, SmStorageSourceConfiguration& configuration);
} // namespace NmToolkit
