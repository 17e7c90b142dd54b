// The panel's info line under the tree (the shown list's tracks, play time and size) and the
// command that shows the last selected track's file in the file manager.
#include "Base/GUI/Browser/BrowserFormBase.h"

#include "collection/ContentEntryTrack.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Detail/ShownPath_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "platform/process/RevealFile.h"

#include <cstdio>
#include <string>

namespace Base::GUI::Browser
{

std::string BrowserFormBase::infoText(const ContentList& list, bool compact)
{
    const int seconds = list.getTotalPlayTime();
    double time = seconds;
    const char* timeUnit = compact ? "s" : "secs";
    if (seconds >= 86400)
        time /= 86400.0, timeUnit = compact ? "d" : "days";
    else if (seconds >= 3600)
        time /= 3600.0, timeUnit = compact ? "h" : "hours";
    else if (seconds >= 60)
        time /= 60.0, timeUnit = compact ? "min" : "mins";
    const long long kilobytes = list.getTotalSizeKB();
    double size = double(kilobytes);
    const char* sizeUnit = "kB";
    if (kilobytes > 0xFFFFF)
        size /= 1048576.0, sizeUnit = "GB";
    else if (kilobytes > 1023)
        size /= 1024.0, sizeUnit = "MB";
    // The compact form, for a line too narrow for the full one, drops the tenths of large values.
    const auto number = [compact](double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, compact && value >= 100.0 ? "%1.0f" : "%1.1f", value);
        return std::string(text);
    };
    // A ">" marks a lower bound: the time or size of some tracks is not known yet.
    return std::to_string(list.getTrackCount()) + " songs, " + (list.getUnknownTimeCount() > 0 ? ">" : "") +
           number(time) + " " + timeUnit + ", " + (list.getUnknownSizeCount() > 0 ? ">" : "") + number(size) +
           " " + sizeUnit;
}

void BrowserFormBase::showInfo(const SmartPtr<ContentList>& list)
{
    auto* label =
        m_pTree != nullptr ? dynamic_cast<QV::KGL::LabelControl*>(m_pTree->getControl(BrowserStdTree::kInfoLabelID))
                           : nullptr;
    if (label == nullptr)
        return;
    std::string text = list ? infoText(*list) : std::string();
    // The line under the tree is as wide as the tree: a long count takes the compact form, and
    // what still does not fit is cut in its middle, so that the units at its end stay in view.
    const QV::KGL::Font* font = label->getFont();
    const int room = label->getRect().width() - 4;
    const auto width = [font](const std::string& t)
    { return int(font->getStringWidth(t.c_str(), int32_t(t.size()))); };
    if (list && font != nullptr && room > 0 && width(text) > room)
        text = QV::KGL::fitTextMiddle(infoText(*list, true), room, font);
    if (label->getText() != text)
        label->setText(text);
}

void BrowserFormBase::showInExplorer()
{
    revealSelectedTrack();
}

bool BrowserFormBase::revealSelectedTrack()
{
    const SmartPtr<ContentList> list = m_spCurrContentList;
    if (!list)
        return false;
    // The last selected row in list order.
    int row = -1;
    for (int i = list->getTopSelection(); i >= 0; i = list->getNextSelection(i))
        row = i;
    const SmartPtr<ContentEntry> entry = row >= 0 ? list->getEntry(row) : SmartPtr<ContentEntry>();
    if (!entry || entry->getEntryType() != eContentEntryTypeTrack)
        return false;
    const std::string path = static_cast<ContentEntryTrack*>(entry.get())->getFileName().getSystemPath(false);
    return plat::RevealFile::show(path);
}

} // namespace Base::GUI::Browser
