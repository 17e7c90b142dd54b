/*
 * Wraps TagLib's ID3v2 frames in free functions: finding, removing and adding frames by ID, and
 * converting text between TagLib strings, byte strings and the application's String. Callers find
 * a frame with all or first and pass it to text or genreNumber. Frames belong to the tag
 * throughout, so the pointers handed out last only as long as the tag keeps the frame.
 */
#include "audiofiles/ID3Frames.h"

#include "foundation/String.h"

#include <taglib/commentsframe.h>
#include <taglib/textidentificationframe.h>

#include <cctype>
#include <cstdint>

namespace ID3Frames
{

namespace
{

String joined(const TagLib::StringList& values, unsigned int from)
{
    TagLib::String text;
    for (unsigned int i = from; i < values.size(); ++i)
    {
        if (i > from)
            text += " / ";
        text += values[i];
    }
    return fromTagLib(text);
}

} // namespace

// The pointers are copied out of TagLib's list, so a caller may remove frames while looping over
// the result, as removeAll does.
std::vector<Frame*> all(const Tag& tag, const char* id)
{
    const TagLib::ID3v2::FrameList& list = tag.frameList(TagLib::ByteVector(id, 4));
    return std::vector<Frame*>(list.begin(), list.end());
}

Frame* first(const Tag& tag, const char* id)
{
    const TagLib::ID3v2::FrameList& list = tag.frameList(TagLib::ByteVector(id, 4));
    return list.isEmpty() ? nullptr : list.front();
}

// The second argument makes TagLib delete the frame as well, so the pointer is dead after this
// call.
void remove(Tag& tag, Frame* frame)
{
    tag.removeFrame(frame, true);
}

void removeAll(Tag& tag, const char* id)
{
    for (Frame* frame : all(tag, id))
        remove(tag, frame);
}

// The user text class derives from the plain text class, so it has to be tested first, or its
// description would be joined into the text.
String text(const Frame& frame)
{
    // A user text frame lists its description first.
    if (const auto* user = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(&frame))
        return joined(user->fieldList(), 1);
    if (const auto* textFrame = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(&frame))
        return joined(textFrame->fieldList(), 0);
    if (const auto* comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(&frame))
        return fromTagLib(comment->text());
    return fromTagLib(frame.toString());
}

String fromTagLib(const TagLib::String& text)
{
    // Through UTF-8: TagLib keeps characters beyond 16 bits as surrogate pairs.
    return String(text.to8Bit(true).c_str());
}

std::string latin1(const String& text)
{
    std::string bytes;
    bytes.reserve(size_t(text.getLength()));
    for (int i = 0; i < text.getLength(); ++i)
    {
        const wchar_t c = text[i];
        // One byte for each character: 233 stays a byte, 8364 becomes "?", and zeros are dropped.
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
        // Without the unsigned cast a byte such as 0xE9 would be sign-extended where char is
        // signed.
        if (c != 0)
            wide += wchar_t(uint8_t(c));
    }
    return String(wide.c_str());
}

TagLib::String tagLibLatin1(const std::string& bytes)
{
    return TagLib::String(bytes, TagLib::String::Latin1);
}

// Reads at most three digits, so the number cannot overflow. "(17)Rock" stops at the parenthesis
// and gives 17; "17 Rock" and "1234" have something left after the digits and give -1.
int genreNumber(const Frame& frame)
{
    const auto* textFrame = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(&frame);
    if (!textFrame || textFrame->fieldList().isEmpty())
        return -1;
    const std::string value = textFrame->fieldList().front().to8Bit(true);
    const bool parenthesised = !value.empty() && value[0] == '(';
    size_t at = parenthesised ? 1 : 0;
    int number = 0;
    const size_t digits = at;
    for (; at < value.size() && at < digits + 3 && std::isdigit(uint8_t(value[at])); ++at)
        number = number * 10 + (value[at] - '0');
    if (at == digits)
        return -1;
    if (parenthesised ? (at >= value.size() || value[at] != ')') : at != value.size())
        return -1;
    return number;
}

TagLib::String tagLibUTF8(const std::string& bytes)
{
    return TagLib::String(bytes, TagLib::String::UTF8);
}

Frame* addText(Tag& tag, const char* id, const std::string& utf8Text)
{
    // TagLib widens Latin-1 to UTF-16 on rendering when the text needs it.
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(TagLib::ByteVector(id, 4), TagLib::String::Latin1);
    frame->setText(tagLibUTF8(utf8Text));
    tag.addFrame(frame);
    return frame;
}

} // namespace ID3Frames
