#pragma once

#include "Platform/Luid/Luid.h"

namespace NmMediaProcessing
{
// What DXCore tells of one Direct3D 11 capable adapter: whether it shares its engine with the
// processor's memory (integrated), or is no hardware at all, which counts the same.
struct SmDxCoreAdapterInfo
{
    NmPlatform::LUID m_luid;
    bool m_isIntegrated = false;
};
} // namespace NmMediaProcessing
