// Small helpers over id3lib's frames for the ID3 tag class: the frames of one kind, and texts
// between the frames' Latin-1 (or UTF-16) and the application's strings.
#pragma once

#include <id3/tag.h>

#include <string>
#include <vector>

class String;

namespace ID3Frames
{

// Every frame of the kind, in the tag's order from its search position. id3lib's iterators cannot be
// deleted through the type it hands out, so the walk goes through Find, which comes round again.
std::vector<ID3_Frame*> all(const ID3_Tag& tag, ID3_FrameID id);
void removeAll(ID3_Tag& tag, ID3_FrameID id);
void remove(ID3_Tag& tag, ID3_Frame* frame);

// The field's text: Latin-1 bytes one to one, UTF-8 decoded, UTF-16 by its code units. Empty
// without such a field.
String text(const ID3_Frame& frame, ID3_FieldID field = ID3FN_TEXT);
// The text in Latin-1, characters beyond it as "?".
std::string latin1(const String& text);
String fromLatin1(const std::string& bytes);

// A new frame of the kind with its text field (Latin-1) set; the tag owns it.
ID3_Frame* addText(ID3_Tag& tag, ID3_FrameID id, const std::string& latin1Text);

} // namespace ID3Frames
