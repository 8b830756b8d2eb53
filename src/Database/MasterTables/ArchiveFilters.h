#pragma once

#include "Database/ArchiveTables/ArchiveFilter.h"

namespace NmDatabase
{
// Takes only archives that no locked sticker protects: evidence is never deleted.
class CmCanDeleteArchiveFilter final : public CmArchiveFilter
{
public:
    bool Accept(NmInterface::ImTable& table) override { return !table.GetStickerFlag(); }
};

// For archives that leave a bank: a bank with an archive target moves them, protected ones
// included; a bank without one deletes them, so protected ones stay.
class CmLockedStickerWithoutArchivingFilter final : public CmArchiveFilter
{
public:
    explicit CmLockedStickerWithoutArchivingFilter(bool hasTarget)
        : m_hasTarget(hasTarget)
    {
    }
    bool Accept(NmInterface::ImTable& table) override { return m_hasTarget || !table.GetStickerFlag(); }

private:
    bool m_hasTarget;
};
} // namespace NmDatabase
