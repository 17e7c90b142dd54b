#include "audiofiles/ID3Frames.h"

#include "foundation/String.h"

#include <id3/field.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace ID3Frames
{

std::vector<ID3_Frame*> all(const ID3_Tag& tag, ID3_FrameID id)
{
    std::vector<ID3_Frame*> frames;
    ID3_Frame* const first = tag.Find(id);
    for (ID3_Frame* frame = first; frame;)
    {
        frames.push_back(frame);
        frame = tag.Find(id);
        if (frame == first)
            break;
    }
    return frames;
}

void remove(ID3_Tag& tag, ID3_Frame* frame)
{
    delete tag.RemoveFrame(frame);
}

void removeAll(ID3_Tag& tag, ID3_FrameID id)
{
    while (ID3_Frame* frame = tag.Find(id))
        remove(tag, frame);
}

String text(const ID3_Frame& frame, ID3_FieldID fieldID)
{
    const ID3_Field* field = frame.GetField(fieldID);
    if (!field)
        return String();
    std::wstring wide;
    const ID3_TextEnc encoding = field->GetEncoding();
    if (encoding == ID3TE_UTF16 || encoding == ID3TE_UTF16BE)
    {
        if (const unicode_t* units = field->GetRawUnicodeText())
        {
            // id3lib keeps UTF-16 text in big-endian byte order, whatever the file's byte order mark,
            // and without a 16-bit terminator: its byte count bounds the text.
            const size_t count = field->Size() / sizeof(unicode_t);
            for (size_t i = 0; i < count && units[i] != 0; ++i)
            {
                const uint16_t unit = units[i];
                wide += wchar_t(
                    std::endian::native == std::endian::little ? uint16_t((unit >> 8) | (unit << 8)) : unit);
            }
        }
    }
    else if (encoding == ID3TE_UTF8)
    {
        const char* bytes = field->GetRawText();
        return String(bytes ? bytes : "");
    }
    else if (const char* bytes = field->GetRawText())
    {
        for (size_t i = 0; bytes[i] != 0; ++i)
            wide += wchar_t(uint8_t(bytes[i]));
    }
    return String(wide.c_str());
}

std::string latin1(const String& text)
{
    std::string bytes;
    bytes.reserve(size_t(text.getLength()));
    for (int i = 0; i < text.getLength(); ++i)
    {
        const wchar_t c = text[i];
        if (c != 0)
            bytes += (c > 0 && c < 256) ? char(c) : '?';
    }
    return bytes;
}

String fromLatin1(const std::string& bytes)
{
    std::wstring wide;
    for (const char c : bytes)
    {
        if (c != 0)
            wide += wchar_t(uint8_t(c));
    }
    return String(wide.c_str());
}

ID3_Frame* addText(ID3_Tag& tag, ID3_FrameID id, const std::string& latin1Text)
{
    ID3_Frame* frame = new ID3_Frame(id);
    if (ID3_Field* encoding = frame->GetField(ID3FN_TEXTENC))
        encoding->Set(uint32(ID3TE_ISO8859_1));
    if (ID3_Field* field = frame->GetField(ID3FN_TEXT))
        field->Set(latin1Text.c_str());
    tag.AttachFrame(frame);
    return frame;
}

} // namespace ID3Frames
