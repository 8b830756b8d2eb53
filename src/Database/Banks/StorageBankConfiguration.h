#pragma once

#include "Database/Tasks/Schedule.h"
#include "Database/BankDocuments/TableCacheV11.h"
#include "Primitives/File/Directory.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <map>
#include <string>

namespace NmDatabase
{
// Whether the stored table passwords meet the FIPS rules.
using tablepasswordsfipsstate_t = int32_t;
constexpr tablepasswordsfipsstate_t TablePasswordsFipsUndetermined = 0;
constexpr tablepasswordsfipsstate_t TablePasswordsFipsCompliant = 1;
constexpr tablepasswordsfipsstate_t TablePasswordsFipsNotCompliant = 2;

// A storage bank's configuration, as its "config.xml" holds it and as the storage bank keeps it.
struct SmStorageBankConfiguration
{
    std::string m_id;
    std::string m_description;
    // Bytes; 0 no limit.
    uint64_t m_maximumSize = 0;
    // Zero no limit.
    NmTimeStamp::CmTimeSpan m_maximumAge;
    // Password slot ("0" the bank's first) to the table password encrypted under the master
    // password with m_passwordEncryption.
    std::map<std::string, std::string> m_passwords;
    // Settings of the storage bank that "config.xml" neither writes nor reads.
    NmTimeStamp::CmTimeSpan m_archiveSpan;
    NmSchedule::CmSchedule m_archiveSchedule;
    NmFile::CmDirectory m_archiveOwnDirectory;
    NmFile::CmDirectory m_archiveLinkedDirectory;
    uint64_t m_archiveLinkFlag = 0;
    uint64_t m_archiveLinkValue = 0;
    // Tick 0: never.
    NmTimeStamp::CmTimeStamp m_lastSuccessfulArchiveRun = NmTimeStamp::CmTimeStamp::FromTicks(0);
    // 1 two-key triple DES ("DES-EDE2"), 2 AES-256 ("AES256").
    int32_t m_passwordEncryption = 1;
    tablepasswordsfipsstate_t m_tablePasswordsFipsState = TablePasswordsFipsUndetermined;
    uint16_t m_storageVersion = 4;
};

// A version 1.1 file: the bank cookie encrypted under both master passwords.
struct SmStorageBankConfigurationV11
{
    // Always two-key triple DES; the file does not say.
    uint32_t m_passwordEncryption = 1;
    std::string m_description;
    NmTimeStamp::CmTimeStamp m_lastSuccessfulArchiveRun = NmTimeStamp::CmTimeStamp::FromTicks(0);
    // 0 undefined, 1 password A, 2 password B.
    uint32_t m_passwordSelection = 0;
    std::string m_cookieA;
    std::string m_cookieB;
};

// What the reader fills: only the part the version names.
struct SmVersionedStorageBankConfiguration
{
    BankConfigurationVersion m_version = BankConfigurationVersion12;
    SmStorageBankConfigurationV11 m_configurationV11;
    SmStorageBankConfiguration m_configuration;
};
} // namespace NmDatabase
