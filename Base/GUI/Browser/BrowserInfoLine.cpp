// The panel's info line under the tree (the shown list's tracks, play time and size) and the
// command that shows the last selected track's file in the file manager.
#include "Base/GUI/Browser/BrowserFormBase.h"

#include "collection/ContentEntryTrack.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "platform/process/RevealFile.h"

#include <cstdio>

namespace Base::GUI::Browser
{

std::string BrowserFormBase::infoText(const ContentList& list)
{
    const int seconds = list.getTotalPlayTime();
    double time = seconds;
    const char* timeUnit = "secs";
    if (seconds >= 86400)
        time /= 86400.0, timeUnit = "days";
    else if (seconds >= 3600)
        time /= 3600.0, timeUnit = "hours";
    else if (seconds >= 60)
        time /= 60.0, timeUnit = "mins";
    const long long kilobytes = list.getTotalSizeKB();
    double size = double(kilobytes);
    const char* sizeUnit = "kB";
    if (kilobytes > 0xFFFFF)
        size /= 1048576.0, sizeUnit = "GB";
    else if (kilobytes > 1023)
        size /= 1024.0, sizeUnit = "MB";
    // A ">" marks a lower bound: the time or size of some tracks is not known yet.
    char text[160];
    std::snprintf(text, sizeof text, "%d songs, %s%1.1f %s, %s%1.1f %s", list.getTrackCount(),
                  list.getUnknownTimeCount() > 0 ? ">" : "", time, timeUnit,
                  list.getUnknownSizeCount() > 0 ? ">" : "", size, sizeUnit);
    return text;
}

void BrowserFormBase::showInfo(const SmartPtr<ContentList>& list)
{
    auto* label =
        m_pTree != nullptr ? dynamic_cast<QV::KGL::LabelControl*>(m_pTree->getControl(BrowserStdTree::kInfoLabelID))
                           : nullptr;
    if (label == nullptr)
        return;
    const std::string text = list ? infoText(*list) : std::string();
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
