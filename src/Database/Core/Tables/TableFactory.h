#pragma once

#include "Database/Core/TableFactory.h"

#include <cstdint>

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
// when the table is made. The defaults, the certificate and the sink belong to the database and
// outlive the factory; it keeps no table and checks nothing.
class CmTableFactory : public ImTableFactory
{
public:
    CmTableFactory(const SmServerParameters* defaults, const Signatures::CmCertificate& certificate,
                   uint32_t signatureInterval, ImEventSink* eventSink);
    virtual ~CmTableFactory() = default;

    std::shared_ptr<NmInterface::ImTable> CreateTable(std::shared_ptr<CmTableBank> bank) override;

private:
    const SmServerParameters* m_defaults;
    const Signatures::CmCertificate& m_certificate;
    uint32_t m_signatureInterval;
    ImEventSink* m_eventSink;
};
} // namespace NmDatabase
