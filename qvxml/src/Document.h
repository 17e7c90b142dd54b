// One XML tree: created with a named root, parsed from a file, a stream or memory, and written
// pretty-printed. Belongs to one thread at a time; separate Documents may live on separate threads.
#pragma once

#include "qvxml/src/Node.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class InputSource;
class XercesDOMParser;
XERCES_CPP_NAMESPACE_END

namespace QV::GP
{
class FileName;
class Stream;
} // namespace QV::GP

namespace QV::XML
{

class FileInput;

class Document
{
public:
    // The framed XML block inside binary streams: tag, version, length, text.
    static constexpr uint32_t sc_uFrameTag = 0x584D4C20; // "XML "
    static constexpr uint32_t sc_uFrameVersion = 1;

    Document() = default;
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    bool create(const char* rootName);
    // Parses the whole file; false when it cannot be read, is empty or is not usable XML.
    bool open(const QV::GP::FileName& name);
    // Parses size bytes of the stream; size 0 means a framed XML block follows.
    bool read(QV::GP::Stream& stream, uint32_t size);
    // Writes the whole document, inside a framed XML block when framed is set; false when the
    // stream did not take all of it.
    bool write(QV::GP::Stream& stream, bool framed);
    // Replaces the file as a whole: a failed write leaves the old file as it was.
    bool write(const QV::GP::FileName& name);
    // Parses a whole text. A malformed, truncated or unsafe text (one that names an external
    // entity) is refused: the Document stays empty and the log names the source and position.
    bool parse(std::string_view text, const std::string& source = "XMLParser");
    // The pretty-printed text of the whole document, ready to be written as it stands.
    std::string toText() const;

    bool getRoot(Node& node, int index = -1) const;
    void reset();
    Node importNode(const Node& node, bool deep);
    bool isEmpty() const { return m_pDocument == nullptr; }

    // Base64 without line breaks and without its "=" padding; decoding restores the padding,
    // so every byte count round-trips.
    static std::string binaryToBase64(const unsigned char* bytes, int count);
    static bool base64ToBinary(const std::string& text, unsigned char* buffer, int size);

private:
    bool read(QV::GP::Stream& stream, uint32_t size, const std::string& source);
    // file, when set, is the input, and a file that ended early is the failure reported.
    bool parse(const xercesc::InputSource& input, const std::string& source, const FileInput* file);

    xercesc::DOMDocument* m_pDocument = nullptr;
    xercesc::XercesDOMParser* m_pParser = nullptr; // owns m_pDocument when set
};

} // namespace QV::XML
