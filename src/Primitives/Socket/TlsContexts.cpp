/*
 * Hands out TLS sessions from two process-wide contexts, one per side, each built on first use and
 * kept for later sessions. Every request reads the CA file setting again and compares it with the
 * one its context was built with; a mutex per side covers that check, the rebuild and the
 * session's creation.
 */
#include "Primitives/Socket/TlsContexts.h"

#include "Platform/Settings/Settings.h"

#include <mutex>
#include <string>

namespace NmSocket
{
namespace
{
std::string CaFileSetting()
{
    return NmPlatform::GetSetting(NmPlatform::EmSetting::TrustedCaFile).value_or("");
}

// One side's context, made again when the CA file setting changed; sessions made from an older
// context keep their own reference to it.
class CmSideContext
{
public:
    explicit CmSideContext(bool server)
        : m_server(server)
    {
    }

    SSL* NewSession()
    {
        const std::string caFile = CaFileSetting();
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_context || caFile != m_caFile)
        {
            SSL_CTX* context = Make(caFile);
            // The old context and its file name stay as they were, so the next call tries again.
            if (!context)
                return nullptr;
            // Drops only this object's reference; on the first build the pointer is null and
            // nothing happens.
            SSL_CTX_free(m_context);
            m_context = context;
            m_caFile = caFile;
        }
        return SSL_new(m_context);
    }

private:
    SSL_CTX* Make(const std::string& caFile) const
    {
        SSL_CTX* context = SSL_CTX_new(m_server ? TLS_server_method() : TLS_client_method());
        if (!context)
            return nullptr;
        SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
        SSL_CTX_set_default_verify_paths(context);
        // Adds to the default locations set above, not in place of them.
        if (!caFile.empty())
            SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr);
        if (m_server)
        {
            SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
            SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
            static const unsigned char sessionContext[] = "NmSocket";
            // The length leaves out the terminating null: 9 - 1 = 8 bytes.
            SSL_CTX_set_session_id_context(context, sessionContext, sizeof sessionContext - 1);
        }
        return context;
    }

    const bool m_server;
    std::mutex m_lock;
    SSL_CTX* m_context = nullptr; // guarded by m_lock
    std::string m_caFile;         // the setting m_context was made with
};

CmSideContext g_client(false);
CmSideContext g_server(true);
} // namespace

SSL* NewClientSession()
{
    return g_client.NewSession();
}

SSL* NewServerSession()
{
    return g_server.NewSession();
}
} // namespace NmSocket
