#pragma once

#include "Primitives/File/Directory.h"

#include <cstdint>
#include <string>

// What the database reports about its banks and the disk space they take.
namespace NmDatabase
{
// One bank the database knows; unavailable banks are the ones not loaded.
struct SmBankStatus
{
    std::string m_directoryPath;
    std::string m_storageId;
    bool m_available = false;
};

struct SmBankDiskUsage
{
    uint64_t m_usedBytes = 0;
    // The free space of the bank's file system, limited by the bank's maximum size when it has one.
    uint64_t m_availableBytes = 0;
    uint64_t m_tableBytes = 0;
};

// The banks that share one file system, and that file system.
struct SmFilesystemDiskUsage
{
    uint64_t m_bankUsedBytes = 0;
    uint64_t m_availableBytes = 0;
    uint64_t m_tableBytes = 0;
    NmFile::CmDirectory m_root;
    // Total minus available.
    uint64_t m_usedBytes = 0;
    uint64_t m_totalBytes = 0;
};

// One table on one bank.
struct SmTableDiskUsage
{
    uint64_t m_tableBytes = 0;
    uint64_t m_freeBytes = 0;
    uint64_t m_secondValue = 0;
    std::string m_bankPath;
};
} // namespace NmDatabase
