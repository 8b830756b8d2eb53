#include "Database/Protocol/BankRequests.h"

namespace NmDatabase
{
CmRequestAddBank::CmRequestAddBank()
    : CmFixedPartRequest(5, 12, {Text16(0), Text16(2), Text16(4)}, "Error sending add bank request!",
                         "Error receiving add bank request!")
{
}

CmRequestRemoveBank::CmRequestRemoveBank()
    : CmFixedPartRequest(6, 8, {Text16(4)}, "Error sending remove bank request!",
                         "Error receiving remove bank request!")
{
}

CmRequestListTableNames::CmRequestListTableNames()
    : CmFixedPartRequest(11, 8, {CheckedText(2, 2, " characters are allowed in bank directory names!")},
                         "Error sending list table names request!", "Error receiving list table names request!")
{
}

CmRequestVerifyDirectoryAsBank::CmRequestVerifyDirectoryAsBank()
    : CmFixedPartRequest(49, 8, {CheckedText(2, 2, " characters are allowed in directory names!")},
                         "Error sending verify directory as bank request!",
                         "Error receiving verify directory as bank request!")
{
}

CmRequestVerifyDirectoryExistence::CmRequestVerifyDirectoryExistence()
    : CmFixedPartRequest(61, 8, {CheckedText(0, 2, " characters are allowed in directory names!")},
                         "Error sending verify directory existence request!",
                         "Error receiving verify directory existence request!")
{
}

CmRequestVerifyDirectoryAsNewBank::CmRequestVerifyDirectoryAsNewBank()
    : CmFixedPartRequest(62, 8, {CheckedText(0, 2, " characters are allowed in directory names!")},
                         "Error sending verify directory as new bank request!",
                         "Error receiving verify directory as new bank request!")
{
}

CmRequestSetMasterPasswordOfBank::CmRequestSetMasterPasswordOfBank()
    : CmFixedPartRequest(51, 8,
                         {CheckedText(0, 2, " characters are allowed in bank directory names!"),
                          CheckedText(2, 2, " characters are allowed in master password!")},
                         "Error sending set master password of bank request!",
                         "Error receiving set master password of bank request!")
{
}

CmRequestMoveTableToOtherBank::CmRequestMoveTableToOtherBank()
    : CmFixedPartRequest(52, 16, {Text16(0), Text16(2), Text16(4), Text16(6)},
                         "Error sending move table to other bank request!",
                         "Error receiving move table to other bank request!")
{
}

CmRequestMoveAllTablesToOtherBank::CmRequestMoveAllTablesToOtherBank()
    : CmFixedPartRequest(53, 8, {Text16(0), Text16(2)}, "Error sending move all tables to other bank request!",
                         "Error receiving move all tables to other bank request!")
{
}

CmRequestApplyBankDescription::CmRequestApplyBankDescription()
    : CmFixedPartRequest(120, 8,
                         {{0, 4, MaximumWholeText, " characters are allowed in bank descriptions!"},
                          {4, 4, MaximumWholeText, " characters are allowed in bank descriptions!"}},
                         "Error sending apply bank description request!",
                         "Error receiving apply bank description request!")
{
}
} // namespace NmDatabase
