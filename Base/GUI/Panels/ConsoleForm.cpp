#include "Base/GUI/Panels/ConsoleForm.h"

#include "foundation/Log.h"
#include "kgl/src/Controls/ShadeAreaControl_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"

namespace Base::GUI::Panels
{

const int ConsoleForm::m_sVerbosityIcon[5] = {0, 1, 2, -1, -1};

ConsoleForm::ConsoleForm(IAppBase* app) : TooltipFormBase(app), m_pApp(app) {}

ConsoleForm::~ConsoleForm()
{
    if (m_bLogSink)
        Log::removeCallbackSink(this);
}

// The rows take a whole number of lines, the list keeping its bottom edge: scrolled to its last
// line, as it is while lines come in, the top line then shows whole rather than cut across. The
// list's font gets its size from the window, possibly after the form is loaded: the lines are
// measured again whenever their height changes.
void ConsoleForm::fitWholeLines()
{
    const int line = m_pList->getLineHeight();
    if (line == m_iFittedLine)
        return;
    m_iFittedLine = line;
    m_pList->setPosition(m_listRect);
    m_pList->calcDrawArea();
    const int rows = m_pList->getDrawArea().height(); // the header is hidden
    if (line <= 0 || rows <= line || rows % line == 0)
        return;
    m_pList->setPosition(
        QV::GP::Rect(m_listRect.left(), m_listRect.top() + rows % line, m_listRect.right(), m_listRect.bottom()));
    m_pList->calcDrawArea();
}

void ConsoleForm::reloadForm()
{
    m_pList = dynamic_cast<QV::KGL::ListControl*>(getControl(1));
    if (m_pList != nullptr)
    {
        m_pList->m_bHeaderHidden = true;
        // Lines are not cut at the visible width.
        m_pList->m_columnWidths[0] = m_pList->getRect().width() * 5;
        m_pList->m_columnTitles[0].clear();
        // Slim bars and no border: the small console shows three lines, not one.
        m_pList->setBarMetrics(6, 0);
        m_listRect = m_pList->getRect();
        m_iFittedLine = -1;
        fitWholeLines();
    }
    m_pShade = dynamic_cast<QV::KGL::ShadeAreaControl*>(getControl(6));
    if (m_pShade != nullptr)
        m_pShade->setActive(false);
    if (!m_bLogSink)
    {
        Log::addCallbackSink(this);
        m_bLogSink = true;
    }
}

void ConsoleForm::onLog(const LogEntry& entry)
{
    std::lock_guard<std::mutex> lock(m_waitingLock);
    // Only the last rows can show: a burst while the window is not updated keeps no more.
    if (m_waiting.size() >= size_t(kRows))
        m_waiting.pop_front();
    m_waiting.push_back(entry);
}

void ConsoleForm::addLine(const LogEntry& entry)
{
    const int level = int(entry.getVerbosity());
    if (m_pList != nullptr)
    {
        while (m_pList->getNumEntries() > kRows - 1)
            m_pList->removeEntry(0);
        const int row = m_pList->addEntry();
        m_pList->setIcon1Index(row, level >= 0 && level < 5 ? m_sVerbosityIcon[level] : -1);
        m_pList->setString(row, 0, static_cast<const char*>(entry.getLine()));
        m_pList->scrollToView(row, 0, false);
    }
    if (level <= int(eVerbosityWarning))
        m_iBlinkCount = kBlinkTicks;
}

void ConsoleForm::update(bool)
{
    std::deque<LogEntry> lines;
    {
        std::lock_guard<std::mutex> lock(m_waitingLock);
        lines.swap(m_waiting);
    }
    if (m_pList != nullptr)
        fitWholeLines();
    for (const LogEntry& line : lines)
        addLine(line);
    if (m_iBlinkCount < 1)
        return;
    --m_iBlinkCount;
    if (m_pShade != nullptr)
        m_pShade->setActive(m_iBlinkCount > 0 && (m_iBlinkCount & 4) == 0);
}

} // namespace Base::GUI::Panels
