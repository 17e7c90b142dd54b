// File and folder paths as a person reads them, in messages, dialogs, printed and exported lists:
// the system's own path ("/home/dj/Music/a.wav") in place of the stored colon form.
#pragma once

#include <string>

namespace QV::GP
{

class FileName;

// The system path of the name; its colon form where its volume is not mounted (an unplugged
// stick still shows its name), or where the text is no colon path.
std::string shownPath(const FileName& name);
std::string shownPath(const std::string& colonPath);

} // namespace QV::GP
