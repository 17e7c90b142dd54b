// Small helpers over TagLib's ID3v2 frames for the ID3 tag class: the frames of one kind, and texts
// between the frames' encodings and the application's strings.
#pragma once

#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>

#include <string>
#include <vector>

class String;

namespace ID3Frames
{

using Frame = TagLib::ID3v2::Frame;
using Tag = TagLib::ID3v2::Tag;

// Every frame of the kind (a four-letter frame ID), in the tag's order.
std::vector<Frame*> all(const Tag& tag, const char* id);
// The first frame of the kind, null when there is none.
Frame* first(const Tag& tag, const char* id);
void removeAll(Tag& tag, const char* id);
void remove(Tag& tag, Frame* frame);

// The frame's text: a text frame's values joined by " / ", a comment's or user text's text.
String text(const Frame& frame);
String fromTagLib(const TagLib::String& text);
// The text in Latin-1, characters beyond it as "?".
std::string latin1(const String& text);
String fromLatin1(const std::string& bytes);
TagLib::String tagLibLatin1(const std::string& bytes);

// The genre number of a TCON frame: its first value as a number alone or in parentheses at the start
// ("(17)", "(17)Rock", "17"); -1 when it is neither.
int genreNumber(const Frame& frame);

// A new text frame of the kind with its text (UTF-8); the tag owns it. The text is stored in Latin-1
// when it fits, else in UTF-16.
Frame* addText(Tag& tag, const char* id, const std::string& utf8Text);
TagLib::String tagLibUTF8(const std::string& bytes);

} // namespace ID3Frames
