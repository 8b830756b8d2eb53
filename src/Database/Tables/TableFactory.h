#pragma once

#include "Database/Core/ITableFactory.h"

#include <cstdint>
#include <memory>

namespace NmDatabase
{
class ImEventSink;
struct SmServerParameters;
namespace Signatures
{
class CmCertificate;
}

// The database's table factory: every table gets the database's table defaults, its
// certificate for signing, the signature interval and the event sink, in the state they are in
// when the table is made. The defaults and the sink belong to the database and outlive the
// factory; it keeps no table and checks nothing.
class CmTableFactory : public ImTableFactory
{
public:
    using certificate_ptr_t = std::shared_ptr<Signatures::CmCertificate>;

    // Every table signs with this certificate.
    CmTableFactory(const SmServerParameters* defaults, const Signatures::CmCertificate& certificate,
                   uint32_t signatureInterval, ImEventSink* eventSink);
    // Each table signs with the certificate published in `certificate` when it is made (none:
    // an empty one). The slot is replaced only through std::atomic_store and outlives the
    // factory; a table keeps the certificate it took after the slot moved on.
    CmTableFactory(const SmServerParameters* defaults, const certificate_ptr_t& certificate, uint32_t signatureInterval,
                   ImEventSink* eventSink);
    virtual ~CmTableFactory() = default;
    CmTableFactory(const CmTableFactory&) = delete;
    CmTableFactory& operator=(const CmTableFactory&) = delete;

    std::shared_ptr<NmInterface::ImTable> CreateTable(std::shared_ptr<CmTableBank> bank) override;

private:
    const SmServerParameters* m_defaults;
    certificate_ptr_t m_ownCertificate;
    const certificate_ptr_t* m_certificate;
    uint32_t m_signatureInterval;
    ImEventSink* m_eventSink;
};
} // namespace NmDatabase
