/*
 * Parses the elements of HTTP messages from an input stream with one octet of look-ahead. Octets
 * flow from the stream into m_buffer and from there into m_octet, which the rules test and
 * consume. While a look-ahead is held in buffered mode, m_octet equals m_buffer[m_next - 1], and
 * code that scans the buffer directly has to restore this before it returns. Header lines and
 * chunk-size lines are first tried in one pass over the buffer; a failed try leaves the reading
 * position alone, so the general rule starts again at the same octet. Input that breaks a rule
 * ends in a CmHTTPError.
 */
#include "Primitives/HTTP/HTTPParser.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/HTTP/HTTPError.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace NmHTTP
{
namespace
{
// Each class is one bit, so an octet can belong to several: HT is both a BlankOctet and a
// ControlOctet. The eight flags fill the uint8_t; a further class needs a wider type here and in
// the table.
enum : uint8_t
{
    TokenOctet = 1,  // CHAR that is neither CTL nor separator
    URIOctet = 2,    // CHAR other than SP, CR and LF
    ReasonOctet = 4, // anything but a CTL
    ValueOctet = 8,  // anything but a CTL or SP
    BlankOctet = 16, // SP and HT
    DigitOctet = 32,
    HexOctet = 64,
    ControlOctet = 128,
};

// The separators in ASCII: HT, SP, the double quote, parentheses, comma, slash, 58 to 64 (colon to
// @), 91 to 93 (brackets and backslash) and braces. Hyphen (45) and dot (46) are not among them,
// so they may stand in a token.
constexpr bool IsSeparator(unsigned c)
{
    return c == 9 || c == 32 || c == 34 || c == 40 || c == 41 || c == 44 || c == 47 || (c >= 58 && c <= 64) ||
           (c >= 91 && c <= 93) || c == 123 || c == 125;
}

// Builds the table from which the rules read an octet's classes. For example 'a' gets Token, URI,
// Reason, Value and Hex, 1 + 2 + 4 + 8 + 64 = 79, while HT gets URI, Blank and Control, 2 + 16 +
// 128 = 146.
constexpr std::array<uint8_t, 256> MakeClasses()
{
    std::array<uint8_t, 256> classes{};
    for (unsigned c = 0; c < 256; ++c)
    {
        const bool control = c < 32 || c == 127;
        uint8_t bits = 0;
        // Octets from 128 up are excluded from tokens and URIs only; reason phrases and header
        // values accept them.
        if (c < 128 && !control && !IsSeparator(c))
            bits |= TokenOctet;
        if (c < 128 && c != ' ' && c != '\r' && c != '\n')
            bits |= URIOctet;
        if (!control)
            bits |= ReasonOctet;
        if (!control && c != ' ')
            bits |= ValueOctet;
        if (c == ' ' || c == '\t')
            bits |= BlankOctet;
        if (c >= '0' && c <= '9')
            bits |= DigitOctet | HexOctet;
        if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
            bits |= HexOctet;
        if (control)
            bits |= ControlOctet;
        classes[c] = bits;
    }
    return classes;
}

constexpr std::array<uint8_t, 256> g_classes = MakeClasses();

// The class may also be several flags joined by |, in which case one shared bit is enough. A
// uint8_t index cannot leave the 256 entries.
bool IsOf(uint8_t octet, uint8_t octetClass)
{
    return (g_classes[octet] & octetClass) != 0;
}

// The end of the run of header value octets (neither CTL nor SP) that starts at `p`, reading no
// further than `end`; a run that reaches `end` ends there. Values are the bulk of a message's
// head, so whole blocks of 16 are looked at where the processor can.
const uint8_t* SkipValueOctets(const uint8_t* p, const uint8_t* end)
{
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7F);
    // Only whole blocks are loaded, so nothing at or beyond `end` is read; the last 15 octets at
    // most are left to the loop below.
    while (end - p >= 16)
    {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // An octet stops the run when it is at most SP (unsigned) or DEL.
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, space), block);
        // Bit i of the mask stands for octet i of the block, so the lowest set bit is the first
        // stop: a mask of 0b100100 gives p + 2. The count of trailing zeros is undefined for 0,
        // hence the test before it.
        const int stops = _mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(block, del)));
        if (stops != 0)
            return p + __builtin_ctz(static_cast<unsigned>(stops));
        p += 16;
    }
#endif
    while (p < end && IsOf(*p, ValueOctet))
        ++p;
    return p;
}

// Lets a rule run without a result: a null token gives a null text, which ConsumeRun takes as a
// request to discard the octets.
std::string* TextOf(SmToken* token)
{
    return token != nullptr ? &token->text : nullptr;
}

std::string Found(uint8_t octet)
{
    return ", but found octet of value " + std::to_string(octet) + "!";
}
} // namespace

// Starts on a new stream and forgets octets still buffered from the one before. A bufferSize of 0
// selects unbuffered mode, in which the look-ahead is read octet by octet. If the call throws, no
// stream is attached.
void CmHTTPParser::AttachStream(NmCommon::ImInputStream* stream, uint64_t bufferSize)
{
    m_hasOctet = false;
    m_next = m_fill = 0;
    m_stream = nullptr;
    if (stream == nullptr)
        throw CmHTTPError(QM_LOCATION, "Error attaching input stream to HTTP parser!", CmHTTPError::ParserError,
                          NmError::CmIntegrityError(QM_LOCATION, "Error invalid input stream given!", 2));
    // The buffer is kept across attachments: a server attaches every request with the same size.
    if (bufferSize > m_bufferCapacity)
    {
        // The old buffer is released first, so the two never exist together, and the sizes are
        // zeroed so that they agree with the null buffer if the allocation fails.
        m_buffer.reset();
        m_bufferCapacity = m_bufferSize = 0;
        m_buffer.reset(new (std::nothrow) uint8_t[bufferSize]);
        if (m_buffer == nullptr)
            throw CmHTTPError(QM_LOCATION, "Error attaching input stream to HTTP parser!", CmHTTPError::ParserError,
                              NmError::CmError(QM_LOCATION, "Error allocating a buffer of " +
                                                                std::to_string(bufferSize) + " octets!"));
        m_bufferCapacity = bufferSize;
    }
    // The size in use may be smaller than the capacity: attaching with 4096 after 65536 keeps the
    // large allocation but fills only 4096 octets of it.
    m_bufferSize = bufferSize;
    m_stream = stream;
}

// Gives the stream back without closing it, or null if none is attached. Octets already read ahead
// are dropped from the parser's view, so a caller that needs them has to fetch them through
// GetBufferedOctets first. The allocation stays for the next attachment.
NmCommon::ImInputStream* CmHTTPParser::DetachStream()
{
    NmCommon::ImInputStream* const stream = m_stream;
    m_stream = nullptr;
    m_next = m_fill = 0;
    m_bufferSize = 0;
    m_hasOctet = false;
    return stream;
}

// Counts the octets read from the stream but not yet consumed, a held look-ahead included. With
// m_fill 10, m_next 4 and a look-ahead held, that is 7: the octets 3 to 9. In unbuffered mode the
// answer is 0 even while m_octet holds one.
uint64_t CmHTTPParser::GetBufferedOctetCount() const
{
    if (m_bufferSize == 0)
        return 0;
    return m_fill - m_next + (m_hasOctet ? 1 : 0);
}

// The pointer goes into the parser's own buffer, so the octets must be used before the next fetch
// or attachment overwrites them.
const uint8_t* CmHTTPParser::GetBufferedOctets() const
{
    if (GetBufferedOctetCount() == 0)
        return nullptr;
    // A held look-ahead is the buffer's octet before m_next.
    return m_buffer.get() + m_next - (m_hasOctet ? 1 : 0);
}

// Names HTTP when no protocols are set, although ParseHTTPVersion then accepts SIP as well.
std::string CmHTTPParser::GetDefaultProtocol() const
{
    return m_protocols.empty() ? "HTTP" : m_protocols.front();
}

// Gives up the current look-ahead and returns the octet after it, which is then held and not yet
// consumed.
uint8_t CmHTTPParser::GetNextOctet()
{
    m_hasOctet = false;
    return Peek();
}

// Gets a new look-ahead from the stream, overwriting the buffer, so it may run only when the
// buffered octets are used up. A read may deliver fewer octets than asked for; only a count of 0
// is an error.
void CmHTTPParser::FetchFromStream()
{
    if (m_stream == nullptr)
        throw CmHTTPError(QM_LOCATION, "Error no valid input stream given (may have been detached)!",
                          CmHTTPError::ParserError,
                          NmError::CmIntegrityError(QM_LOCATION, "No valid input stream available!", 2));
    if (m_bufferSize == 0)
    {
        uint8_t octet;
        if (ReadStream(&octet, 1) == 0)
            throw CmHTTPError(QM_LOCATION, "Error reading from input stream. Seems not to be in blocking mode!",
                              CmHTTPError::ParserError);
        m_octet = octet;
    }
    else
    {
        // Emptied before the read, so that an exception from the stream does not leave old octets
        // to be parsed again.
        m_next = m_fill = 0;
        const uint64_t count = ReadStream(m_buffer.get(), m_bufferSize);
        if (count == 0)
            throw CmHTTPError(QM_LOCATION, "Error reading from input stream. Seems not to be in blocking mode!",
                              CmHTTPError::ParserError);
        m_fill = count;
        // Octet 0 becomes the look-ahead at once, which is why m_next starts at 1.
        m_next = 1;
        m_octet = m_buffer[0];
    }
    m_hasOctet = true;
}

// Callers check m_stream beforehand and decide themselves what a count of 0 means.
uint64_t CmHTTPParser::ReadStream(void* destination, uint64_t size)
{
    const uint64_t count = m_stream->Read(destination, size, NmCommon::ImStreamTypes::mode_default);
    // A stream that claims more than it was asked for has written past the destination's end.
    if (count > size)
        throw CmHTTPError(QM_LOCATION, "Error reading from input stream: more octets returned than asked for!",
                          CmHTTPError::ParserError);
    return count;
}

// Consumes octets as long as they are of the class, across refills of the buffer, and returns how
// many there were, possibly 0. They are appended to `text` unless it is null and deducted from
// `budget`, which callers can share between several runs. On a normal return the look-ahead is the
// first octet outside the class. TooLong means the budget did not suffice; earlier pieces of the
// run may already be in `text`.
uint64_t CmHTTPParser::ConsumeRun(uint8_t octetClass, std::string* text, uint64_t& budget)
{
    uint64_t count = 0;
    while (IsOf(Peek(), octetClass))
    {
        if (m_bufferSize == 0)
        {
            if (budget == 0)
                return TooLong;
            Consume(text);
            --budget;
            ++count;
            continue;
        }
        // The look-ahead is the buffer's octet before m_next: take the whole run in one go.
        const uint8_t* const start = m_buffer.get() + m_next - 1;
        const uint8_t* const end = m_buffer.get() + m_fill;
        const uint8_t* p = start + 1;
        while (p < end && IsOf(*p, octetClass))
            ++p;
        const uint64_t length = static_cast<uint64_t>(p - start);
        // Compared before subtracting, since the unsigned budget would otherwise wrap to a huge
        // allowance.
        if (length > budget)
            return TooLong;
        budget -= length;
        count += length;
        if (text != nullptr)
            text->append(reinterpret_cast<const char*>(start), length);
        m_next = static_cast<uint64_t>(p - m_buffer.get());
        if (p < end)
        {
            // The octet that ended the run becomes the look-ahead; m_hasOctet is still set from
            // the Peek above.
            m_octet = *p;
            ++m_next;
            return count;
        }
        // The run reached the end of the buffer and may go on in the stream, so the next Peek has
        // to fetch. This can wait for the peer.
        m_hasOctet = false;
    }
    return count;
}

// Step 99 gives false, on which the rules return without reading input; every other step that
// arrives here is refused.
bool CmHTTPParser::BeginOtherStep(uint32_t step)
{
    if (step != 99)
        throw CmHTTPError(QM_LOCATION, "Error parsing input: unsupported step " + std::to_string(step) + "!",
                          CmHTTPError::ParserError);
    return false;
}

// Throws the refusal for a single expected octet. The table is indexed by SmExpected, so its rows
// must keep the order of that enumeration. The row without a name is the one for a given octet,
// whose value goes into the message instead.
void CmHTTPParser::Refuse(SmExpected expected, uint8_t octet, uint8_t value) const
{
    struct
    {
        const char* operation;
        const char* what;
    } static const texts[] = {
        {"NmHTTP::CmHTTPParser::MatchCHAR", "character"},        {"NmHTTP::CmHTTPParser::MatchCR", "carriage return"},
        {"NmHTTP::CmHTTPParser::MatchLF", "line feed"},          {"NmHTTP::CmHTTPParser::MatchSP", "space"},
        {"NmHTTP::CmHTTPParser::MatchHT", "horizontal space"},   {"NmHTTP::CmHTTPParser::MatchDIGIT", "decimal digit"},
        {"NmHTTP::CmHTTPParser::MatchHEX", "hexadecimal digit"}, {"NmHTTP::CmHTTPParser::MatchOCTET", nullptr},
    };
    const auto& text = texts[static_cast<int>(expected)];
    const std::string what = text.what != nullptr ? text.what : "octet of value " + std::to_string(value);
    // The location names the operation that refused, as if it had thrown itself.
    throw CmHTTPError(NmError::MakeLocation(text.operation, __FILE__, __LINE__),
                      "Error parsing input: expected " + what + Found(octet), CmHTTPError::ParserError);
}

// Copies exactly `count` octets: the look-ahead first, then the buffered rest, then straight from
// the stream into the destination without passing through the buffer. `count` goes down with every
// piece, so after an exception it tells the caller how many octets are still missing. With a count
// of 0 the destination may be null.
void CmHTTPParser::MatchOCTETS(uint64_t& count, void* destination)
{
    if (count == 0)
        return;
    if (destination == nullptr)
        throw CmHTTPError(QM_LOCATION, "Error invalid (NULL) output buffer given!", CmHTTPError::ParserError,
                          NmError::CmIntegrityError(QM_LOCATION, "NULL output buffer given!", 2));
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (m_hasOctet)
    {
        *out++ = m_octet;
        // The look-ahead is also the buffer's octet before m_next, so the copy below, which starts
        // at m_next, does not repeat it.
        m_hasOctet = false;
        --count;
    }
    if (count > 0 && m_next < m_fill)
    {
        const uint64_t length = std::min(count, m_fill - m_next);
        std::memcpy(out, m_buffer.get() + m_next, length);
        m_next += length;
        out += length;
        count -= length;
    }
    // Reached with octets still wanted only once the buffer is empty. Asking for no more than the
    // rest keeps octets of the next message in the stream.
    while (count > 0)
    {
        if (m_stream == nullptr)
            throw CmHTTPError(QM_LOCATION, "Error no valid input stream given (may have been detached)!",
                              CmHTTPError::ParserError,
                              NmError::CmIntegrityError(QM_LOCATION, "No valid input stream available!", 2));
        const uint64_t length = ReadStream(out, count);
        if (length == 0)
            throw CmHTTPError(QM_LOCATION, "Error reading from input stream. Seems not to be in blocking mode!",
                              CmHTTPError::ParserError);
        out += length;
        count -= length;
    }
}

void CmHTTPParser::ThrowTooLong(std::string location) const
{
    throw CmHTTPError(std::move(location),
                      "Error parsing input: element longer than " + std::to_string(m_maximumLineLength) + " octets!",
                      CmHTTPError::ParserError);
}

// Reads one or more token octets and leaves the octet after them as look-ahead. "Host:" yields
// "Host" with the colon still to be matched.
void CmHTTPParser::ParseToken(SmToken* token, uint32_t step)
{
    if (!BeginRule(step, token))
        return;
    const uint8_t first = Peek();
    if (first > 127)
        MatchCHAR(token);
    if (!IsOf(first, TokenOctet))
        throw CmHTTPError(QM_LOCATION,
                          "Error parsing input: found unexpected control or separator octet of value " +
                              std::to_string(first) + "!",
                          CmHTTPError::ParserError);
    uint64_t budget = m_maximumLineLength;
    if (ConsumeRun(TokenOctet, TextOf(token), budget) == TooLong)
        ThrowTooLong(QM_LOCATION);
    // An octet above 127 does not simply end the token: it goes to MatchCHAR, as it does at the
    // start, instead of being left for the next rule.
    if (Peek() > 127)
        MatchCHAR(token);
}

// Takes everything up to the first SP, CR or LF without looking at the URI's structure. An empty
// URI is refused.
void CmHTTPParser::ParseRequestURI(SmToken* token, uint32_t step)
{
    if (!BeginRule(step, token))
        return;
    const uint8_t first = Peek();
    if (first == ' ' || first == '\r' || first == '\n')
        throw CmHTTPError(QM_LOCATION, "Error parsing input: found unexpected space octet!", CmHTTPError::ParserError);
    uint64_t budget = m_maximumLineLength;
    if (ConsumeRun(URIOctet, TextOf(token), budget) == TooLong)
        ThrowTooLong(QM_LOCATION);
    if (Peek() > 127)
        MatchCHAR(token);
}

// Reads a protocol name, a slash and two numbers joined by a dot, such as HTTP/1.1. The name is
// matched octet by octet and case matters.
void CmHTTPParser::ParseHTTPVersion(SmHTTPVersion* version, uint32_t step)
{
    if (!BeginRule(step, version))
    {
        if (version != nullptr)
            version->major = version->minor = 0;
        return;
    }
    const uint8_t first = Peek();
    const char* name = nullptr;
    if (m_protocols.empty())
    {
        if (first == 'H')
            name = "HTTP";
        else if (first == 'S')
            name = "SIP";
        else
            throw CmHTTPError(QM_LOCATION, "Error parsing input: allowed protocols are HTTP and SIP!",
                              CmHTTPError::ParserError);
    }
    else
    {
        // The first octet alone picks the name; of two names that begin alike, the one earlier in
        // the list is used. Empty names are passed over, as they have no first octet.
        const auto found = std::find_if(m_protocols.begin(), m_protocols.end(),
                                        [first](const std::string& protocol)
                                        { return !protocol.empty() && static_cast<uint8_t>(protocol[0]) == first; });
        if (found == m_protocols.end())
        {
            std::string names;
            for (const std::string& protocol : m_protocols)
                names += (names.empty() ? "" : ", ") + protocol;
            throw CmHTTPError(QM_LOCATION, "Error parsing input: allowed protocols are : " + names + "!",
                              CmHTTPError::ParserError);
        }
        name = found->c_str();
    }
    for (; *name != '\0'; ++name)
        MatchOCTET(static_cast<uint8_t>(*name), version);
    MatchOCTET('/', version);

    // The numbers wrap like the unsigned 32-bit values they are; the line limit bounds the digits.
    uint64_t budget = m_maximumLineLength;
    // Needs at least one digit, since MatchDIGIT runs before the loop. Both numbers draw on the
    // same budget, from which the first digit of each is exempt. A value of 4294967296 wraps to 0.
    const auto number = [&]()
    {
        uint32_t value = MatchDIGIT(version) - '0';
        while (IsOf(Peek(), DigitOctet))
        {
            if (budget-- == 0)
                ThrowTooLong(QM_LOCATION);
            value = value * 10 + (MatchDIGIT(version) - '0');
        }
        return value;
    };
    const uint32_t major = number();
    MatchOCTET('.', version);
    const uint32_t minor = number();
    // Assigned only after the whole version has matched, so a half-read version never puts one new
    // number beside an old one.
    if (version != nullptr)
    {
        version->major = major;
        version->minor = minor;
    }
}

// Takes exactly three digits and checks no range: "099" gives 99. A fourth digit stays in the
// input for the caller's next match.
void CmHTTPParser::ParseStatusCode(SmStatusCode* code, uint32_t step)
{
    if (!BeginRule(step, code))
    {
        if (code != nullptr)
            code->code = 0;
        return;
    }
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i)
        value = value * 10 + (MatchDIGIT(code) - '0');
    if (code != nullptr)
        code->code = value;
}

// The phrase must have at least one octet and runs up to the first control octet, normally the CR.
// SP belongs to it, while HT ends it.
void CmHTTPParser::ParseReasonPhrase(SmToken* token, uint32_t step)
{
    if (!BeginRule(step, token))
        return;
    if (!IsOf(Peek(), ReasonOctet))
        throw CmHTTPError(QM_LOCATION, "Error parsing input: found unexpected octet!", CmHTTPError::ParserError);
    uint64_t budget = m_maximumLineLength;
    if (ConsumeRun(ReasonOctet, TextOf(token), budget) == TooLong)
        ThrowTooLong(QM_LOCATION);
}

// Reads the hexadecimal digits only; extensions and the line end belong to the caller. "1A"
// becomes 1, then 1 << 4 | 10 = 26. Leading zeros are not significant but do count towards the
// line limit.
void CmHTTPParser::ParseChunkSize(SmChunkSize* size, uint32_t step)
{
    if (!BeginRule(step, size))
        return;
    MatchHEX(nullptr); // refuses an empty size
    std::string* const text = TextOf(size);
    uint64_t value = 0;
    uint64_t significant = 0;
    uint64_t count = 0;
    const auto add = [&](uint8_t digit)
    {
        // More than 16 significant digits would wrap, and a wrapped size can read as the last chunk.
        if ((significant += (value != 0 || digit != '0')) > 16)
            throw CmHTTPError(QM_LOCATION, "Error parsing input: chunk size does not fit into 64 bits!",
                              CmHTTPError::ParserError);
        if (++count > m_maximumLineLength)
            ThrowTooLong(QM_LOCATION);
        value = (value << 4) | static_cast<uint64_t>(digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10);
    };
    // MatchHEX has consumed the first digit, but m_octet keeps its value until the next fetch.
    add(m_octet);
    if (text != nullptr)
        *text += static_cast<char>(m_octet);
    for (;;)
    {
        // The digits that lie in the buffer are taken in one go, the rest octet by octet.
        if (m_next == m_fill)
        {
            // In unbuffered mode m_next and m_fill both stay 0, so every further digit comes this
            // way. Peek may refill the buffer, after which the next round scans it directly.
            if (!IsOf(Peek(), HexOctet))
                break;
            add(m_octet);
            Consume(text);
            continue;
        }
        const uint8_t* const start = m_buffer.get() + m_next;
        const uint8_t* p = start;
        const uint8_t* const end = m_buffer.get() + m_fill;
        while (p < end && IsOf(*p, HexOctet))
            add(*p++);
        if (text != nullptr)
            text->append(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
        // No look-ahead is held here, so m_next alone marks the position: it now points at the
        // first octet that is not a digit.
        m_next += static_cast<uint64_t>(p - start);
        if (p < end)
            break; // the octet after the digits is still to be fetched
    }
    if (size != nullptr)
        size->size = value;
}

// Reads a whole chunk-size line, dropping whatever stands between the digits and the line end,
// such as extensions. The caller may pass null to skip the result.
void CmHTTPParser::ParseChunkSizeLine(SmChunkSize* size)
{
    if (size != nullptr)
        size->text.clear();
    // A chunked body is a run of such lines, nearly all of them whole in the buffer.
    if (ParseBufferedChunkSizeLine(size))
        return;
    // Without a caller's object the digits still need a place, because their number is deducted
    // from the line budget below.
    std::optional<SmChunkSize> discarded;
    SmChunkSize& s = size != nullptr ? *size : discarded.emplace();
    ParseChunkSize(&s);
    // The digits and the rest of the line share one limit. The min keeps the unsigned difference
    // from wrapping below 0.
    uint64_t budget = m_maximumLineLength - std::min<uint64_t>(m_maximumLineLength, s.text.size());
    while (!CheckCR() && !CheckLF())
    {
        if (budget-- == 0)
            throw CmHTTPError(QM_LOCATION,
                              "Error parsing input: chunk-size line longer than " +
                                  std::to_string(m_maximumLineLength) + " octets!",
                              CmHTTPError::ParserError);
        MatchOCTET(nullptr);
    }
    MatchLineEnd();
}

// Handles a line of plain digits and a line end that lies in the buffer together with one octet
// after it. Returning false consumes nothing and leaves `size` untouched, so the general rule can
// start over.
bool CmHTTPParser::ParseBufferedChunkSizeLine(SmChunkSize* size)
{
    if (m_bufferSize == 0)
        return false;
    // At most 16 digits cannot wrap; longer sizes take the general rule.
    if (!IsOf(Peek(), HexOctet))
        return false;
    const uint8_t* const start = m_buffer.get() + m_next - 1;
    const uint8_t* const end = m_buffer.get() + m_fill;
    // Stops at 16 digits, the line limit or the end of the buffered octets, whichever is nearest.
    // A 17th digit is then found where CR or LF should stand, which rejects the fast way.
    const uint8_t* const last =
        start + std::min({uint64_t{16}, m_maximumLineLength, static_cast<uint64_t>(end - start)});
    uint64_t value = 0;
    const uint8_t* p = start;
    for (; p < last && IsOf(*p, HexOctet); ++p)
        value = (value << 4) | static_cast<uint64_t>(*p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10);
    const uint8_t* const digitsEnd = p;
    if (p < end && *p == '\r')
        ++p;
    // Digits running on past `last`, extensions and a line end beyond the buffer: the general rule.
    if (end - p < 2 || *p != '\n')
        return false;
    if (size != nullptr)
    {
        size->text.append(reinterpret_cast<const char*>(start), static_cast<size_t>(digitsEnd - start));
        size->size = value;
    }
    // The octet after the LF becomes the look-ahead, which is why it had to be in the buffer. For
    // "1a", CR, LF, "x" the p here is at the LF, m_octet becomes 'x' and m_next points just past
    // it.
    m_octet = p[1];
    m_next = static_cast<uint64_t>(p + 2 - m_buffer.get());
    return true;
}

// Parses an unfolded header line that lies whole in the buffer. The position moves only at the
// very end, so on false the general rule reads the same line again, even though name and text may
// already have been written.
bool CmHTTPParser::ParseBufferedHeaderLine(SmMessageHeader& h)
{
    if (m_bufferSize == 0)
        return false;
    Peek();
    const uint8_t* const start = m_buffer.get() + m_next - 1;
    const uint8_t* const end = m_buffer.get() + m_fill;
    const auto* const lf = static_cast<const uint8_t*>(std::memchr(start, '\n', static_cast<size_t>(end - start)));
    // The line and the first octet after it, which tells whether the line is folded, must be here.
    if (lf == nullptr || lf + 1 >= end || lf[1] == ' ' || lf[1] == '\t' ||
        static_cast<uint64_t>(lf + 1 - start) > m_maximumLineLength)
        return false;
    // Needs no bound: the LF found above is not a token octet and stops the scan.
    const uint8_t* p = start;
    while (IsOf(*p, TokenOctet))
        ++p;
    // Also turns away the empty line that ends the headers, which has no name.
    if (p == start || *p != ':')
        return false;
    const uint8_t* const colon = p;
    // The colon lies between `start` and the LF, so lf[-1] is still part of the line. CR LF and LF
    // alone are both line ends.
    const uint8_t* const lineEnd = lf[-1] == '\r' ? lf - 1 : lf;

    h.name.assign(reinterpret_cast<const char*>(start), static_cast<size_t>(colon - start));
    h.text.reserve(static_cast<size_t>(lineEnd - start)); // the reduced line is never longer
    h.text.assign(reinterpret_cast<const char*>(start), static_cast<size_t>(colon + 1 - start));
    size_t valueStart = std::string::npos;
    // Reduces each stretch of blanks to one SP and drops those at the end. From "Host:  a  b " the
    // text becomes "Host: a b" and the value "a b".
    for (p = colon + 1; p < lineEnd;)
    {
        const uint8_t* blank = p;
        while (blank < lineEnd && IsOf(*blank, BlankOctet))
            ++blank;
        if (blank == lineEnd)
            break; // trailing white space
        if (blank != p)
            h.text += ' ';
        // The line end is CR or LF, which ends every run: the scan may look ahead to the buffer's end.
        const uint8_t* const run = SkipValueOctets(blank, end);
        if (run < lineEnd && !IsOf(*run, BlankOctet))
            return false; // a CR alone or another control octet: the general rule decides
        // Noted after the SP was added, so the value begins at its first real octet while the text
        // keeps the blank behind the colon.
        if (valueStart == std::string::npos)
            valueStart = h.text.size();
        h.text.append(reinterpret_cast<const char*>(blank), static_cast<size_t>(run - blank));
        p = run;
    }
    if (valueStart != std::string::npos)
        h.value.assign(h.text, valueStart, std::string::npos);
    else
        h.value.clear();
    // The first octet of the next line becomes the look-ahead, the same state in which the general
    // rule ends.
    m_octet = lf[1];
    m_next = static_cast<uint64_t>(lf + 2 - m_buffer.get());
    return true;
}

// Reads one header field with all its folded lines. The caller has to recognise the empty line
// after the last field itself, because ParseToken refuses a CR or LF as first octet. The end of a
// field shows only in the octet after its line end, so that octet is fetched too and stays as
// look-ahead.
void CmHTTPParser::ParseMessageHeadersCRLF(SmMessageHeader* header, uint32_t step)
{
    // Nearly every line lies whole in the buffer: it is taken in one pass there.
    if (header != nullptr && step == 0 && ParseBufferedHeaderLine(*header))
        return;
    // The name and the length of the text are needed while parsing, so a null header gets a
    // temporary object.
    std::optional<SmMessageHeader> discarded;
    SmMessageHeader& h = header != nullptr ? *header : discarded.emplace();
    if (!BeginRule(step, &h))
        return;
    ParseToken(&h);
    // Copied before the colon is appended to the text. The colon has to follow at once; a blank
    // between them is refused.
    h.name = h.text;
    MatchOCTET(':', &h);

    // What the name and colon used is deducted, and the rest has to cover the value, blanks and
    // line ends of all folded lines together, even those octets that do not reach the text.
    uint64_t budget = m_maximumLineLength > h.text.size() ? m_maximumLineLength - h.text.size() : 0;
    const auto take = [&]()
    {
        if (budget-- == 0)
            ThrowTooLong(QM_LOCATION);
        Consume(static_cast<std::string*>(nullptr));
    };
    size_t valueStart = std::string::npos;
    const auto takeValue = [&]()
    {
        if (valueStart == std::string::npos)
            valueStart = h.text.size();
        if (ConsumeRun(ValueOctet, &h.text, budget) == TooLong)
            ThrowTooLong(QM_LOCATION);
    };
    const auto unexpected = [&]()
    { throw CmHTTPError(QM_LOCATION, "Unexpected octet found parsing message header!", CmHTTPError::ParserError); };

    // AfterCR and AfterLF mean that a line end was seen and the next octet decides: a blank
    // continues the field, another octet ends it. "a", CR, LF, HT, "b" passes through Value,
    // AfterCR, AfterLF and Blank and gives "a b".
    enum
    {
        Value,
        AfterCR,
        AfterLF,
        Blank,
        Ended,
    } state = Value;
    while (state != Ended)
    {
        const uint8_t octet = Peek();
        switch (state)
        {
        // The blanks are tested before the control octets because HT is in both classes.
        case Value:
            if (octet == '\r')
                take(), state = AfterCR;
            else if (octet == '\n')
                take(), state = AfterLF;
            else if (octet == ' ' || octet == '\t')
                take(), state = Blank;
            else if (IsOf(octet, ControlOctet))
                unexpected();
            else
                takeValue();
            break;
        // A CR need not be followed by LF: a blank after it folds the line, and an octet of
        // another kind ends the field there without being consumed.
        case AfterCR:
            if (octet == '\n')
                take(), state = AfterLF;
            else if (octet == ' ' || octet == '\t')
                take(), state = Blank;
            else
                state = Ended;
            break;
        case AfterLF:
            if (octet == ' ' || octet == '\t')
                take(), state = Blank;
            else
                state = Ended;
            break;
        case Blank:
            // The blank that led to this state is already consumed, so the run may be empty.
            if (ConsumeRun(BlankOctet, nullptr, budget) == TooLong)
                ThrowTooLong(QM_LOCATION);
            if (const uint8_t next = Peek(); next == '\r')
                take(), state = AfterCR;
            else if (next == '\n')
                take(), state = AfterLF;
            else if (IsOf(next, ControlOctet))
                unexpected();
            else
            {
                // Only here is a blank written, when a value octet follows it. Blanks before a
                // line end therefore vanish, and a fold adds one SP however many blanks surround
                // it.
                h.text += ' ';
                takeValue();
                state = Value;
            }
            break;
        case Ended: break;
        }
    }
    // A field without value octets, such as "Accept:" followed by blanks, gets an empty value
    // instead of one left from an earlier use of the object.
    if (valueStart != std::string::npos)
        h.value.assign(h.text, valueStart, std::string::npos);
    else
        h.value.clear();
}
} // namespace NmHTTP
