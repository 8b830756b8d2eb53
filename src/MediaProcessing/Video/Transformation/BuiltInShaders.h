#pragma once

namespace NmMediaProcessing
{
// Registers the C++ entry points of every shader of the shader texts (ShaderResource.h) with the
// software device's shader registry, so that they compile. Idempotent; safe from any thread.
void RegisterBuiltInShaders();
} // namespace NmMediaProcessing
