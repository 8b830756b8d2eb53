#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

XERCES_CPP_NAMESPACE_BEGIN
class Attributes;
XERCES_CPP_NAMESPACE_END

namespace NmXerces
{
// A name or text of the reader, borrowed for one event: compared and transcoded only where the
// receiver needs it.
class CmSaxText
{
public:
    CmSaxText(const XMLCh* text, size_t length)
        : m_text(text)
        , m_length(length)
    {
    }

    // Whether the text is `ascii` (ASCII only), compared without transcoding. Inline: names are
    // compared with it at every event.
    bool Is(std::string_view ascii) const
    {
        if (m_length != ascii.size())
            return false;
        for (size_t i = 0; i < m_length; ++i)
        {
            if (m_text[i] != static_cast<unsigned char>(ascii[i]))
                return false;
        }
        return true;
    }
    bool IsEmpty() const { return m_length == 0; }
    // UTF-16 units.
    size_t Length() const { return m_length; }
    const XMLCh* Units() const { return m_text; }
    void AppendUtf8(std::string& out) const;
    std::string Utf8() const;

private:
    const XMLCh* m_text;
    size_t m_length;
};

// The attributes of one start tag, in document order.
class CmSaxAttributes
{
public:
    explicit CmSaxAttributes(const xercesc::Attributes& attributes)
        : m_attributes(attributes)
    {
    }

    size_t Count() const;
    CmSaxText Name(size_t index) const;
    CmSaxText Value(size_t index) const;
    // UTF-8 names to values; a repeated name keeps its first value.
    std::map<std::string, std::string> Utf8Map() const;

private:
    const xercesc::Attributes& m_attributes;
};

// What a streaming read reports, in document order, as borrowed views. Names are qualified
// names as written (prefix included). An NmError::CmError thrown here ends the read and reaches
// the reader's caller unchanged.
class CmSaxEventCallback
{
public:
    virtual ~CmSaxEventCallback() = default;
    virtual void OnStartTag(const CmSaxText& name, const CmSaxAttributes& attributes) = 0;
    virtual void OnEndTag(const CmSaxText& name) = 0;
    // One piece of character data; the text of one element may come in several pieces.
    virtual void OnText(const CmSaxText& text) = 0;
};
} // namespace NmXerces
