#pragma once

#include "Primitives/HTTP/HTTPMultipartBodyDataPart.h"
#include "Primitives/HTTP/HTTPParser.h"

#include <string>

namespace NmHTTP
{
// Reads a multipart body part by part: each delimiter line built from the boundary, then the
// part's header lines, whose Content-Type and Content-Length describe the data that the caller
// then receives or skips through the data part. Parts need a Content-Length: the data is not
// searched for the next delimiter. One thread reads one body.
class CmHTTPMultipartBody
{
public:
    // `boundary` without the two leading dashes, 1 to 70 characters (else an integrity error);
    // `type` is the multipart type's "type" parameter, kept for the caller.
    CmHTTPMultipartBody(const std::string& boundary, const std::string& type);
    virtual ~CmHTTPMultipartBody() = default;

    // Reads the next delimiter and the part's header lines into `part` and returns true; returns
    // false (and clears `part`) once the close delimiter has been read. A failure ends the body
    // and is CmHTTPError code ReceiveBodyPart, except an invalid Content-Length (code
    // ReceiveHeaders), which leaves the body as it is.
    bool GetNextBodyPart(CmHTTPParser& parser, CmHTTPMultipartBodyDataPart& part);
    // "--" and the boundary.
    void ParseDashBoundary(CmHTTPParser& parser);

    const std::string& GetBoundary() const { return m_boundary; }
    const std::string& GetType() const { return m_type; }
    bool IsFinished() const { return m_finished; }
    // Whether the close delimiter's line was ended by CR LF (which GetNextBodyPart took).
    bool IsCloseLineEnded() const { return m_closeLineEnded; }

    static bool IsValidBoundary(const std::string& boundary);
    // "type/subtype; parameters" taken apart; all empty without "/".
    static void SplitContentType(const std::string& value, std::string& type, std::string& subtype,
                                 std::string& parameters);
    // The "boundary" and "type" values of a parameter list, without their quotes; empty when absent.
    static void ExtractBoundaryAndType(const std::string& parameters, std::string& boundary, std::string& type);

private:
    std::string m_boundary;
    std::string m_type;
    bool m_finished = false;
    bool m_first = true;
    bool m_closeLineEnded = false;
};
} // namespace NmHTTP
