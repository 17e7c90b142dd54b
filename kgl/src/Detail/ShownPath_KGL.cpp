#include "kgl/src/Detail/ShownPath_KGL.h"

#include "gp/src/FileName.h"
#include "gp/src/ShownPath.h"
#include "kgl/src/Fonts/Font_KGL.h"

#include <cstdlib>
#include <vector>

namespace QV::KGL
{

namespace
{

const char* const kCutMark = "\xE2\x80\xA6"; // "…"

} // namespace

std::string shownPath(const std::string& colonPath)
{
    return QV::GP::shownPath(colonPath);
}

std::string fitTextMiddle(const std::string& text, int room, const std::function<int(const std::string&)>& width)
{
    if (width(text) <= room)
        return text;
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    const size_t count = starts.size();
    // With k characters kept, the first two fifths come from the start and the rest from the end;
    // the widths grow with k, so the largest k that fits is searched by halves.
    auto candidate = [&](size_t kept)
    {
        const size_t head = kept * 2 / 5;
        const size_t tail = kept - head;
        const size_t headBytes = head < count ? starts[head] : text.size();
        const size_t tailStart = tail == 0 ? text.size() : starts[count - tail];
        return text.substr(0, headBytes) + kCutMark + text.substr(tailStart);
    };
    size_t lo = 0; // the mark alone is given even when it does not fit
    size_t hi = count > 0 ? count - 1 : 0;
    while (lo < hi)
    {
        const size_t mid = (lo + hi + 1) / 2;
        if (width(candidate(mid)) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    return candidate(lo);
}

std::string fitTextMiddle(const std::string& text, int room, const Font* font)
{
    if (font == nullptr)
        return text;
    return fitTextMiddle(text, room,
                         [font](const std::string& t) { return int(font->getStringWidth(t.c_str(), int32_t(t.size()))); });
}

std::string folderFromFieldText(const std::string& text)
{
    if (text.find(kCutMark) != std::string::npos)
        return std::string();
    std::string posix = text;
    if (posix.rfind("~/", 0) == 0)
    {
        const char* home = std::getenv("HOME");
        posix = std::string(home != nullptr ? home : "") + posix.substr(1);
    }
    if (posix.empty() || posix[0] != '/')
        return text;
    std::string colon = QV::GP::FileName::POSIX2HFSPath(posix);
    if (!colon.empty() && colon.back() != QV::GP::FileName::cDIR_SEPERATOR)
        colon += QV::GP::FileName::cDIR_SEPERATOR;
    return colon;
}

} // namespace QV::KGL
