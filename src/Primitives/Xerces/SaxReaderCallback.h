#pragma once

#include <map>
#include <string>

namespace NmXerces
{
// What a streaming read reports, in document order. Names are qualified names as written
// (prefix included); all texts are UTF-8. An NmError::CmError thrown here ends the read and
// reaches the reader's caller unchanged.
class CmSaxReaderCallback
{
public:
    virtual ~CmSaxReaderCallback() = default;
    virtual void OnStartElement(const std::string& name, const std::map<std::string, std::string>& attributes) = 0;
    virtual void OnEndElement(const std::string& name) = 0;
    // One piece of character data; the text of one element may come in several pieces.
    virtual void OnCharacters(const std::string& text) = 0;
};
} // namespace NmXerces
