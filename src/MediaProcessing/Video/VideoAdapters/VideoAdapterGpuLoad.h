#pragma once

#include "MediaProcessing/Video/VideoAdapters/VideoAdapter.h"

namespace NmMediaProcessing
{
// The load of a GPU from the process's GPU utilisation retriever: its engine loads as they are,
// its memory in use as percent of the totals of the adapter's description (0 for a total of 0).
SmAdapterLoad GpuAdapterLoad(const LUID& luid, uint64_t dedicatedVideoMemory, uint64_t sharedSystemMemory);
} // namespace NmMediaProcessing
