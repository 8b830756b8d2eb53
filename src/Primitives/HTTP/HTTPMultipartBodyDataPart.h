#pragma once

#include "Primitives/HTTP/HTTPParser.h"

#include <cstdint>
#include <string>

namespace NmHTTP
{
// One part of a multipart body: its content type taken apart, its Content-Length, and the data
// bytes not yet received or skipped. The data is read straight into the caller's buffer; all of
// it must be received or skipped before the body's next part is asked for.
class CmHTTPMultipartBodyDataPart
{
public:
    void SetContentType(const std::string& type, const std::string& subtype, const std::string& parameters);
    // Sets the part's length; all of it remains to be read.
    void SetLength(uint64_t length) { m_length = m_remaining = length; }
    void Clear();

    const std::string& GetContentType() const { return m_contentType; }
    const std::string& GetContentSubtype() const { return m_contentSubtype; }
    const std::string& GetParameters() const { return m_parameters; }
    uint64_t GetLength() const { return m_length; }
    uint64_t GetRemaining() const { return m_remaining; }

    // Reads exactly `count` data bytes (at most what remains) into `buffer`. A count above what
    // remains or a null buffer is an integrity error; a read failure is CmHTTPError code
    // ReceiveBodyPartData and leaves nothing remaining.
    void Receive(CmHTTPParser& parser, void* buffer, uint64_t count);
    // Reads and drops what remains, through a work buffer of at most 16384 bytes. Throws
    // CmHTTPError code ReceiveBodyPartData.
    void Skip(CmHTTPParser& parser);

private:
    std::string m_contentType;
    std::string m_contentSubtype;
    std::string m_parameters;
    uint64_t m_length = 0;
    uint64_t m_remaining = 0;
};
} // namespace NmHTTP
