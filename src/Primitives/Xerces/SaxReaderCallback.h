#pragma once

#include "Primitives/Xerces/SaxEvents.h"

#include <map>
#include <string>

namespace NmXerces
{
// What a streaming read reports, in document order, as owned texts. Names are qualified names as
// written (prefix included); all texts are UTF-8. An NmError::CmError thrown here ends the read
// and reaches the reader's caller unchanged.
class CmSaxReaderCallback : public CmSaxEventCallback
{
public:
    ~CmSaxReaderCallback() override = default;
    virtual void OnStartElement(const std::string& name, const std::map<std::string, std::string>& attributes) = 0;
    virtual void OnEndElement(const std::string& name) = 0;
    // One piece of character data; the text of one element may come in several pieces.
    virtual void OnCharacters(const std::string& text) = 0;

    // Transcode the views for the three above.
    void OnStartTag(const CmSaxText& name, const CmSaxAttributes& attributes) final;
    void OnEndTag(const CmSaxText& name) final;
    void OnText(const CmSaxText& text) final;
};
} // namespace NmXerces
