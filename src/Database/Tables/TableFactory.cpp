/*
 * Builds table objects from settings held for the whole database. Both constructors leave
 * m_certificate pointing at a shared pointer, either the factory's own copy or a slot owned
 * elsewhere, so CreateTable follows one path for both. The slot is loaded atomically on each call,
 * which lets a replaced certificate take effect for the next table.
 */
#include "Database/Tables/TableFactory.h"

#include "Database/Tables/Table.h"
#include "Database/Security/Certificate.h"

#include <atomic>

namespace NmDatabase
{
// The slot pointer aims at this object's own member, so a copied factory would point into the one
// it came from.
CmTableFactory::CmTableFactory(const SmServerParameters* defaults, const Signatures::CmCertificate& certificate,
                               uint32_t signatureInterval, ImEventSink* eventSink)
    : m_defaults(defaults)
    , m_ownCertificate(std::make_shared<Signatures::CmCertificate>(certificate))
    , m_certificate(&m_ownCertificate)
    , m_signatureInterval(signatureInterval)
    , m_eventSink(eventSink)
{
}

CmTableFactory::CmTableFactory(const SmServerParameters* defaults, const certificate_ptr_t& certificate,
                               uint32_t signatureInterval, ImEventSink* eventSink)
    : m_defaults(defaults)
    , m_certificate(&certificate)
    , m_signatureInterval(signatureInterval)
    , m_eventSink(eventSink)
{
}

std::shared_ptr<NmInterface::ImTable> CmTableFactory::CreateTable(std::shared_ptr<CmTableBank> bank)
{
    // Held while the table copies it, so that a certificate replaced meanwhile stays alive.
    const certificate_ptr_t certificate = std::atomic_load(m_certificate);
    return std::make_shared<CmTable>(m_defaults, certificate != nullptr ? *certificate : Signatures::CmCertificate(),
                                     m_signatureInterval, m_eventSink, std::move(bank));
}
} // namespace NmDatabase
