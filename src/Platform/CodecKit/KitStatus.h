#pragma once

#include <cstdint>

// The codec kit reports through signed statuses: 0 success, negative errors, positive notices.
namespace UMC
{
using Status = int32_t;

enum : Status
{
    StsOk = 0,
    StsFailed = -999,
    StsNotInitialized = -998,
    StsTimeout = -987,
    StsNotEnoughData = -996,
    StsNullPointer = -995,
    StsInitFailed = -899,
    StsSyncNotFound = -897,
    StsBufferTooSmall = -896,
    StsEndOfStream = -895,
    StsOpenFailed = -894,
    StsAllocation = -883,
    StsInvalidStream = -881,
    StsUnsupported = -879,
    StsNotImplemented = -878,
    StsInvalidParams = -876,
};
} // namespace UMC
