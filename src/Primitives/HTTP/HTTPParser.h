#pragma once

#include "Primitives/Common/InputStream.h"
#include "Primitives/HTTP/Token.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NmHTTP
{
// Reads HTTP/1.x and SIP/x.y message text from a byte input stream and recognises its grammar
// elements, keeping a one-octet look-ahead. The stream must be blocking: a read that returns
// nothing is a failure. With a buffer the stream is read in blocks; without one, octet by octet,
// so that nothing beyond the message is taken from the stream.
//
// Every operation that takes a record appends what it consumes to the record's text; a null
// record consumes without keeping. Every refusal is a CmHTTPError (code ParserError) and leaves
// the failing octet in the look-ahead; the stream's own errors pass as they are (the message
// pieces wrap both). A parser belongs to one reading thread.
class CmHTTPParser
{
public:
    // The longest element (token, request URI, reason phrase, header line with its folds,
    // chunk-size line) accepted from a peer; longer ones are refused before they grow further.
    static constexpr uint64_t DefaultMaximumLineLength = 16384;

    CmHTTPParser() = default;
    CmHTTPParser(const CmHTTPParser&) = delete;
    CmHTTPParser& operator=(const CmHTTPParser&) = delete;

    // Attaches a stream (not owned) with a buffer of `bufferSize` octets (0: unbuffered) and
    // drops any look-ahead.
    void AttachStream(NmCommon::ImInputStream* stream, uint64_t bufferSize);
    // Forgets the stream and returns it; buffered octets not yet consumed are lost.
    NmCommon::ImInputStream* DetachStream();
    // Octets read from the stream but not yet consumed, the look-ahead included.
    uint64_t GetBufferedOctetCount() const;
    // Those octets in order, the look-ahead first (null when there are none): what a reader that
    // stops here took from the stream beyond its message. Valid until the parser reads again.
    const uint8_t* GetBufferedOctets() const;
    // The first allowed protocol name; "HTTP" while every name is allowed.
    std::string GetDefaultProtocol() const;
    // Fetches the next octet into the look-ahead, replacing one that is held.
    uint8_t GetNextOctet();

    // Names accepted in place of HTTP and SIP by ParseHTTPVersion; empty: HTTP and SIP.
    void SetAllowedProtocols(std::vector<std::string> protocols) { m_protocols = std::move(protocols); }

    void SetMaximumLineLength(uint64_t length) { m_maximumLineLength = length; }
    uint64_t GetMaximumLineLength() const { return m_maximumLineLength; }

    // Look at the look-ahead without consuming it.
    bool CheckCR() { return Peek() == '\r'; }
    bool CheckLF() { return Peek() == '\n'; }
    bool CheckSP() { return Peek() == ' '; }
    bool CheckOCTET(uint8_t value) { return Peek() == value; }

    // Consume the look-ahead when it is of the class and return it; otherwise throw.
    uint8_t MatchCHAR(SmToken* token) { return Match(Peek() < 128, SmExpected::CHAR, token); }
    uint8_t MatchCR(SmToken* token) { return Match(Peek() == '\r', SmExpected::CR, token); }
    uint8_t MatchLF(SmToken* token) { return Match(Peek() == '\n', SmExpected::LF, token); }
    uint8_t MatchSP(SmToken* token) { return Match(Peek() == ' ', SmExpected::SP, token); }
    uint8_t MatchHT(SmToken* token) { return Match(Peek() == '\t', SmExpected::HT, token); }
    uint8_t MatchDIGIT(SmToken* token) { return Match(IsDigit(Peek()), SmExpected::DIGIT, token); }
    uint8_t MatchHEX(SmToken* token)
    {
        const uint8_t octet = Peek();
        return Match(IsDigit(octet) || static_cast<uint8_t>((octet | 0x20) - 'a') < 6, SmExpected::HEX, token);
    }
    uint8_t MatchOCTET(uint8_t value, SmToken* token)
    {
        return Match(Peek() == value, SmExpected::OCTET, token, value);
    }
    // Any octet.
    uint8_t MatchOCTET(SmToken* token)
    {
        Peek();
        return Match(true, SmExpected::OCTET, token);
    }
    // Moves exactly `count` octets into `destination`, counting `count` down as they arrive, so
    // after a failure it holds the number still missing.
    void MatchOCTETS(uint64_t& count, void* destination);

    // The grammar rules. Step 0 clears the record's text and runs the whole rule; step 99 only
    // resets the record's numbers; other steps are refused.
    void ParseToken(SmToken* token, uint32_t step = 0);
    void ParseMethod(SmToken* token, uint32_t step = 0) { ParseToken(token, step); }
    void ParseRequestURI(SmToken* token, uint32_t step = 0);
    void ParseHTTPVersion(SmHTTPVersion* version, uint32_t step = 0);
    void ParseStatusCode(SmStatusCode* code, uint32_t step = 0);
    void ParseReasonPhrase(SmToken* token, uint32_t step = 0);
    // Refuses a size that does not fit into 64 bits.
    void ParseChunkSize(SmChunkSize* size, uint32_t step = 0);
    // The whole chunk-size line: the size, its extensions (skipped, within the line limit) and
    // its line end.
    void ParseChunkSizeLine(SmChunkSize* size);
    // A line end: CR when present, then LF.
    void MatchLineEnd()
    {
        if (CheckCR())
            MatchCR(nullptr);
        MatchLF(nullptr);
    }
    // One header line with its folded continuation lines, and its line end (CR LF, LF or CR).
    void ParseMessageHeadersCRLF(SmMessageHeader* header, uint32_t step = 0);

private:
    enum class SmExpected
    {
        CHAR,
        CR,
        LF,
        SP,
        HT,
        DIGIT,
        HEX,
        OCTET,
    };
    static bool IsDigit(uint8_t octet) { return static_cast<uint8_t>(octet - '0') < 10; }
    // The look-ahead has been fetched; `matches` says whether it is of the class.
    uint8_t Match(bool matches, SmExpected expected, SmToken* token, uint8_t value = 0)
    {
        if (!matches)
            Refuse(expected, m_octet, value);
        Consume(token);
        return m_octet;
    }
    [[noreturn]] void Refuse(SmExpected expected, uint8_t octet, uint8_t value) const;

    uint8_t Peek()
    {
        if (!m_hasOctet)
            Fetch();
        return m_octet;
    }
    void Consume(std::string* text)
    {
        if (text != nullptr)
            *text += static_cast<char>(m_octet);
        m_hasOctet = false;
    }
    void Consume(SmToken* token) { Consume(token != nullptr ? &token->text : nullptr); }
    void Fetch()
    {
        if (m_next < m_fill)
        {
            m_octet = m_buffer[m_next++];
            m_hasOctet = true;
        }
        else
            FetchFromStream();
    }
    void FetchFromStream();
    uint64_t ReadStream(void* destination, uint64_t size);
    // Consumes the run of octets of `octetClass` that starts at the look-ahead, appending them
    // to `text` (when given), and returns how many; TooLong when the run would exceed `budget`,
    // which is counted down.
    static constexpr uint64_t TooLong = UINT64_MAX;
    uint64_t ConsumeRun(uint8_t octetClass, std::string* text, uint64_t& budget);
    // The common header line that lies whole in the buffer, in one pass; false (with nothing
    // consumed) for anything else.
    bool ParseBufferedHeaderLine(SmMessageHeader& header);
    // The same for a chunk-size line of at most 16 digits without extensions, followed by the
    // octet after its line end.
    bool ParseBufferedChunkSizeLine(SmChunkSize* size);
    // Step 0: clears the text and returns true; 99: returns false; others are refused.
    bool BeginRule(uint32_t step, SmToken* token)
    {
        if (step != 0)
            return BeginOtherStep(step);
        if (token != nullptr)
            token->text.clear();
        return true;
    }
    bool BeginOtherStep(uint32_t step);
    [[noreturn]] void ThrowTooLong(std::string location) const;

    bool m_hasOctet = false;
    uint8_t m_octet = 0;
    uint64_t m_next = 0; // index of the octet after the last fetched one
    uint64_t m_fill = 0;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint64_t m_bufferSize = 0;     // 0: unbuffered
    uint64_t m_bufferCapacity = 0; // kept across attachments
    NmCommon::ImInputStream* m_stream = nullptr;
    std::vector<std::string> m_protocols;
    uint64_t m_maximumLineLength = DefaultMaximumLineLength;
};
} // namespace NmHTTP
