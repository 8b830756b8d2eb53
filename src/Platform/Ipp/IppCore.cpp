/*
 * Keeps the process-wide state of the signal and image primitives layer: the start-up status, the
 * detected code path and the one in use, two counters and the list of injected failures. The fault
 * functions set the status and the detected path, ippInit turns them into a result and a path in
 * use, and the version query reports that path. Paths are passed around as indices into one table,
 * so its order matters to everything that stores or reads an index.
 */
#include "Platform/Ipp/IppCore.h"

#include "Platform/Ipp/IppSeamState.h"
#include "Platform/Ipp/IppFaults.h"

#include <algorithm>
#include <cstring>

namespace NmPlatform::NmIppDetail
{
// Index 0 is the generic path of this layer; the others only exist for the seam, so that the
// start-up's choice of code path can be exercised.
const SmCodePath g_codePaths[] = {
    {"px", "signal primitives, generic code (px)"}, {"y8", "signal primitives, SSE4.2 code (y8)"},
    {"e9", "signal primitives, AVX code (e9)"},     {"l9", "signal primitives, AVX2 code (l9)"},
    {"h9", "signal primitives, AVX2 code (h9)"},
};
const int g_codePathCount = sizeof(g_codePaths) / sizeof(g_codePaths[0]);

// Constant initialisation makes these atomics usable from other static initialisers, whatever
// order those run in. Each is atomic by itself; a group of them is not updated as one.
constinit std::atomic<IppStatus> g_startupStatus{ippStsNoErr};
constinit std::atomic<int> g_detectedCodePath{0};
constinit std::atomic<int> g_codePathInUse{0};
constinit std::atomic<uint64_t> g_allocationCount{0};
constinit std::atomic<uint64_t> g_copiedBytes{0};

// Built on first use, so it is ready even for a call made during static initialisation.
CmFaultList<EmIppCall, IppStatus>& InjectedFailures()
{
    static CmFaultList<EmIppCall, IppStatus> failures;
    return failures;
}
} // namespace NmPlatform::NmIppDetail

using namespace NmPlatform::NmIppDetail;

namespace
{
// Returns the table index of an exact match, or -1 for an unknown tag. The tag must not be null,
// since it goes straight to strcmp.
int FindCodePath(const char* tag)
{
    for (int i = 0; i < g_codePathCount; ++i)
        if (std::strcmp(g_codePaths[i].tag, tag) == 0)
            return i;
    return -1;
}

// One version record per code path, so that a returned pointer stays valid and unchanged.
IppLibraryVersion MakeVersion(int path)
{
    return IppLibraryVersion{7, 1, 0, 0, {'p', 'x', 0, 0}, g_codePaths[path].name, "7.1.0", "built in"};
}
} // namespace

IppStatus ippInit()
{
    // Read once, so the value tested is the value returned even if another thread injects a new
    // status. An error leaves the path in use as it was; a warning, above zero, still switches the
    // path and is passed on.
    const IppStatus status = g_startupStatus.load();
    if (status < 0)
        return status;
    g_codePathInUse.store(g_detectedCodePath.load());
    return status;
}

// Sets the path directly, regardless of the start-up status and the detected path; a later
// successful ippInit returns to the detected one. An unsupported type leaves the current path
// unchanged.
IppStatus ippInitCpu(IppCpuType cpu)
{
    const char* tag = nullptr;
    switch (cpu)
    {
    case ippCpuSSE42: tag = "y8"; break;
    case ippCpuAVX: tag = "e9"; break;
    case ippCpuAVX2: tag = "l9"; break;
    default: return ippStsCpuNotSupportedErr;
    }
    // The tags above must all exist in the table: a missing one would store -1, which
    // ippsGetLibVersion then uses as an array index.
    g_codePathInUse.store(FindCodePath(tag));
    return ippStsNoErr;
}

const IppLibraryVersion* ippsGetLibVersion()
{
    static const IppLibraryVersion versions[] = {MakeVersion(0), MakeVersion(1), MakeVersion(2), MakeVersion(3),
                                                 MakeVersion(4)};
    // A path added to the table without a record here would let the index run past the array; this
    // stops the build instead.
    static_assert(sizeof(versions) / sizeof(versions[0]) == sizeof(g_codePaths) / sizeof(g_codePaths[0]));
    return &versions[g_codePathInUse.load()];
}

const char* ippGetStatusString(IppStatus status)
{
    switch (status)
    {
    case ippStsNoErr: return "ippStsNoErr: No errors";
    case ippStsNoOperation: return "ippStsNoOperation: No operation has been executed";
    case ippStsNonIntelCpu: return "ippStsNonIntelCpu: The processor is not made by Intel";
    case ippStsDoubleSize: return "ippStsDoubleSize: Image width or height is not a multiple of 2";
    case ippStsErr: return "ippStsErr: Unknown or unspecified error";
    case ippStsNoMemErr: return "ippStsNoMemErr: Not enough memory for the operation";
    case ippStsBadArgErr: return "ippStsBadArgErr: Incorrect argument";
    case ippStsSizeErr: return "ippStsSizeErr: Wrong value of the data size";
    case ippStsNullPtrErr: return "ippStsNullPtrErr: Null pointer";
    case ippStsRangeErr: return "ippStsRangeErr: The lower bound is greater than the upper bound";
    case ippStsMemAllocErr: return "ippStsMemAllocErr: Not enough memory allocated for the operation";
    case ippStsStepErr: return "ippStsStepErr: Step value is not valid";
    case ippStsMirrorFlipErr: return "ippStsMirrorFlipErr: Invalid mirror axis";
    case ippStsInterpolationErr: return "ippStsInterpolationErr: Invalid or unsupported interpolation mode";
    case ippStsResizeFactorErr: return "ippStsResizeFactorErr: Resize factor is zero or negative";
    case ippStsChannelOrderErr: return "ippStsChannelOrderErr: Invalid channel order";
    case ippStsAnchorErr: return "ippStsAnchorErr: The anchor lies outside the mask";
    case ippStsMaskSizeErr: return "ippStsMaskSizeErr: Invalid mask size";
    case ippStsNoiseValErr: return "ippStsNoiseValErr: Noise level outside 0 to 1";
    case ippStsHistoNofLevelsErr: return "ippStsHistoNofLevelsErr: Fewer than two histogram levels";
    case ippStsAlphaTypeErr: return "ippStsAlphaTypeErr: Unsupported alpha composition type";
    case ippStsCpuNotSupportedErr: return "ippStsCpuNotSupportedErr: The processor type is not supported";
    case ippStsNotSupportedModeErr: return "ippStsNotSupportedModeErr: The requested mode is not supported";
    // Unlisted codes are told apart by sign: negative ones are errors, the rest warnings. The
    // caller gets a string literal in every case and must not free it.
    default: return status < 0 ? "Unknown error status" : "Unknown warning status";
    }
}

namespace NmPlatform
{
// Takes effect at the next ippInit and holds for later ones until replaced or cleared.
void CmIppFaults::InjectStartupStatus(IppStatus status)
{
    g_startupStatus.store(status);
}

void CmIppFaults::InjectCodePath(const char* tag)
{
    const int path = FindCodePath(tag);
    // An unknown tag falls back to index 0, the generic path. The path in use changes only when
    // ippInit copies this value.
    g_detectedCodePath.store(path < 0 ? 0 : path);
}

void CmIppFaults::InjectAllocationFailures(int count)
{
    // Clamped before the cast, because a count of -1 would otherwise become 4294967295 failures.
    InjectedFailures().Inject(EmIppCall::Allocation, ippStsNoMemErr, static_cast<uint32_t>(std::max(count, 0)));
}

void CmIppFaults::InjectDeinterlaceStatus(IppStatus status, int count)
{
    InjectedFailures().Inject(EmIppCall::Deinterlace, status, static_cast<uint32_t>(std::max(count, 0)));
}

uint64_t CmIppFaults::AllocationCount()
{
    return g_allocationCount.load();
}

uint64_t CmIppFaults::CopiedByteCount()
{
    return g_copiedBytes.load();
}

// Also resets the path in use, so no ippInit is needed to get back to the generic path. The two
// counters keep their values, so a measurement has to take the difference of two readings.
void CmIppFaults::Clear()
{
    g_startupStatus.store(ippStsNoErr);
    g_detectedCodePath.store(0);
    g_codePathInUse.store(0);
    InjectedFailures().Clear();
}
} // namespace NmPlatform
