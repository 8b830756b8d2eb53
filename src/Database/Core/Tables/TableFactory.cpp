#include "Database/Core/Tables/TableFactory.h"

#include "Database/Core/Tables/Table.h"

namespace NmDatabase
{
CmTableFactory::CmTableFactory(const SmServerParameters* defaults, const Signatures::CmCertificate& certificate,
                               uint32_t signatureInterval, ImEventSink* eventSink)
    : m_defaults(defaults)
    , m_certificate(certificate)
    , m_signatureInterval(signatureInterval)
    , m_eventSink(eventSink)
{
}

std::shared_ptr<NmInterface::ImTable> CmTableFactory::CreateTable(std::shared_ptr<CmTableBank> bank)
{
    return std::make_shared<CmTable>(m_defaults, m_certificate, m_signatureInterval, m_eventSink, std::move(bank));
}
} // namespace NmDatabase
