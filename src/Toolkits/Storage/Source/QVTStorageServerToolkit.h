#pragma once

#include "Toolkits/Framework/Core/CompositeToolkit.h"

#include <memory>

namespace NmDatabase
{
class CmInProcessConnectionAttributes;
class CmInProcessServer;
} // namespace NmDatabase

namespace NmToolkit
{
// An in-process media database server with the attributes through which a client of this
// process reaches it, one direct call per operation. The storage table reader makes one of its
// own; a nested configuration may hand one out through a composite toolkit. No lock: its users
// call it under their own.
class CmQVTStorageServerToolkit final : public ImCompositeToolkit
{
public:
    CmQVTStorageServerToolkit();
    // Stops the server, swallowing every error; clients connected through the attributes must
    // be closed before.
    ~CmQVTStorageServerToolkit() override;
    CmQVTStorageServerToolkit(const CmQVTStorageServerToolkit&) = delete;
    CmQVTStorageServerToolkit& operator=(const CmQVTStorageServerToolkit&) = delete;

    void Break() override {}
    ImToolkit* GetToolkit() override { return this; }

    // Only the request-serving part starts: playback needs no archive or delete pools, monitors
    // or repair thread. The server's errors pass on.
    void Start();
    void Stop();
    const NmDatabase::CmInProcessConnectionAttributes& GetConnectionAttributes() const;

private:
    std::unique_ptr<NmDatabase::CmInProcessServer> m_server;
};
} // namespace NmToolkit
