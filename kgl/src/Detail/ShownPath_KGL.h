// Folder and file paths as the user reads them: the system's own path ("/home/dj/Music/") in
// place of the stored colon form, and a text cut in its middle where it does not fit, so that
// both its start (the volume, the home folder) and its end (the folder's own name) stay in view.
#pragma once

#include <functional>
#include <string>

namespace QV::KGL
{

class Font;

// The system path of a colon path; the colon path itself where its volume is not mounted (or
// the text is no colon path), so an unplugged stick still shows its name.
std::string shownPath(const std::string& colonPath);

// The text as it stands when its width is at most room; else its first and last characters
// around "…", as many as fit (the end gets the larger share), never splitting a UTF-8
// character. width measures a UTF-8 text in pixels.
std::string fitTextMiddle(const std::string& text, int room, const std::function<int(const std::string&)>& width);
// The same, measured with a font; the text as it stands without one.
std::string fitTextMiddle(const std::string& text, int room, const Font* font);

// The colon path a folder field's text names: text typed as a system path ("/..." or "~/...")
// turned to the colon form with its final ':', a colon path as typed. Empty for a text that
// holds the cut mark, which no path typed whole does.
std::string folderFromFieldText(const std::string& text);

} // namespace QV::KGL
