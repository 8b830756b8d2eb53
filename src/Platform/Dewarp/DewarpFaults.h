#pragma once

#include "Platform/Seam/SeamScope.h"

#include <cstdint>

// The test seam of the dewarping model: calls that fail on request, the density of the mesh the
// flat-surface camera gives (its default 32 x 24 cells of two triangles), and how often each call
// was made. Safe to use from any thread; with nothing injected a call costs one atomic load.
namespace NmPlatform
{
enum class EmDewarpCall : uint32_t
{
    SetLens,
    SetVideoParams,
    SetInputVideoParams,
    SetOutputVideoParams,
    SetFoV,
    Update,
    GetFlatSurfaceModel,
    Count
};

class CmDewarpFaults
{
public:
    // After `skip` calls that go ahead, the next `count` calls of `call` answer `code`.
    static void Inject(EmDewarpCall call, unsigned int code, uint32_t count = 1, uint32_t skip = 0);
    // The mesh's cells across and down; each cell gives 6 vertices.
    static void InjectMeshDensity(uint32_t columns, uint32_t rows);
    // No failures, the default mesh, counts at 0.
    static void Clear();
    // Calls of `call` since the last Clear, failed ones included.
    static uint64_t CallCount(EmDewarpCall call);

    // Used by the model: counts the call and gives the code it is to fail with, 0 to go ahead.
    static unsigned int Take(EmDewarpCall call);
    static void MeshDensity(uint32_t& columns, uint32_t& rows);
};

using CmDewarpFaultScope = CmSeamScope<CmDewarpFaults>;
} // namespace NmPlatform
