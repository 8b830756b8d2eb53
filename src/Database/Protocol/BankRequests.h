#pragma once

#include "Database/Protocol/FixedPartRequest.h"

// Banks, their directories and passwords.
namespace NmDatabase
{
// A bank to add: its directory, alternate identifier and a third text, a flag and a number.
class CmRequestAddBank : public CmFixedPartRequest
{
public:
    static constexpr size_t Flag = 6;
    static constexpr size_t Number = 8;
    CmRequestAddBank();
};

// A bank to remove, named by its text.
class CmRequestRemoveBank : public CmFixedPartRequest
{
public:
    static constexpr size_t Flag = 0;
    CmRequestRemoveBank();
};

// The tables of a bank directory.
class CmRequestListTableNames : public CmFixedPartRequest
{
public:
    static constexpr size_t Flag = 0;
    CmRequestListTableNames();
};

// Whether a directory holds a bank.
class CmRequestVerifyDirectoryAsBank : public CmFixedPartRequest
{
public:
    static constexpr size_t Flag = 0;
    CmRequestVerifyDirectoryAsBank();
};

// Whether a directory exists.
class CmRequestVerifyDirectoryExistence : public CmFixedPartRequest
{
public:
    CmRequestVerifyDirectoryExistence();
};

// Whether a directory can take a new bank.
class CmRequestVerifyDirectoryAsNewBank : public CmFixedPartRequest
{
public:
    CmRequestVerifyDirectoryAsNewBank();
};

// A bank directory, then its new master password.
class CmRequestSetMasterPasswordOfBank : public CmFixedPartRequest
{
public:
    CmRequestSetMasterPasswordOfBank();
};

// A table name, the target bank and two further texts, a number and a flag.
class CmRequestMoveTableToOtherBank : public CmFixedPartRequest
{
public:
    static constexpr size_t Number = 8;
    static constexpr size_t Flag = 10;
    CmRequestMoveTableToOtherBank();
};

// The source and the target bank directories.
class CmRequestMoveAllTablesToOtherBank : public CmFixedPartRequest
{
public:
    CmRequestMoveAllTablesToOtherBank();
};

// Two texts describing a bank.
class CmRequestApplyBankDescription : public CmFixedPartRequest
{
public:
    CmRequestApplyBankDescription();
};
} // namespace NmDatabase
