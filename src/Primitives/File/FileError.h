#pragma once

#include "Primitives/Common/CodedError.h"

#include <cstdint>

namespace NmFile
{
// The error of files, directories and file streams. Its code tells the kind of operation that
// failed; it never appears in the texts. A failed system call travels inside as the inner error.
class CmFileError : public NmError::CmCodedError<CmFileError>
{
public:
    using CmCodedError::CmCodedError;
};

enum FileErrorCode : uint32_t
{
    FileErrorWrongKind = 0, // the path names the wrong kind of object
    FileErrorDriveType = 1,
    FileErrorFileSize = 2,
    FileErrorDirectorySize = 3,
    FileErrorSpace = 4,
    FileErrorTimeStamp = 5,
    FileErrorOpen = 6,
    FileErrorTouch = 7,
    FileErrorMoveFile = 8,
    FileErrorTruncate = 10,
    FileErrorDelete = 11,
    FileErrorOverwrite = 12,
    FileErrorAccessRights = 13,
    FileErrorRead = 14,
    FileErrorWrite = 15,
    FileErrorListDirectory = 16,
    FileErrorIndexDirectory = 17,
    FileErrorMakeDirectory = 18,
    FileErrorTemporaryDirectory = 19,
    FileErrorMoveDirectory = 20,
    FileErrorCopyDirectory = 21,
    FileErrorRemoveDirectory = 22,
    FileErrorDisplayName = 23,
    FileErrorAttributes = 24,
    FileErrorSeek = 25,
    FileErrorSetLength = 26,
    FileErrorPosition = 27,
    FileErrorFlush = 28,
    FileErrorVolumeName = 29,
};
} // namespace NmFile
