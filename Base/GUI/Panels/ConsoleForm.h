// The log console page of the messages panel: the last 128 log lines with an icon for errors,
// warnings and information, and a shade that flashes when an error or warning arrives. Lines may
// be logged on any thread: they wait in a hand-over queue that the main thread empties into the
// list on its next update, so the list and the shade are touched by the main thread alone.
#pragma once

#include "Base/GUI/Panels/TooltipFormBase.h"
#include "foundation/LogSink.h"
#include "gp/src/Rect.h"

#include <deque>
#include <mutex>

namespace QV::KGL
{
class ListControl;
class ShadeAreaControl;
} // namespace QV::KGL

namespace Base::GUI::Panels
{

class ConsoleForm : public TooltipFormBase, public LogSink
{
public:
    static constexpr uint32_t kFormID = 70;
    static constexpr int kRows = 128;
    static constexpr int kBlinkTicks = 32;
    // The icon frame of each log level (error, warning, information, trace, debug).
    static const int m_sVerbosityIcon[5];

    explicit ConsoleForm(IAppBase* app);
    ~ConsoleForm() override;

    void reloadForm();
    // Any thread.
    void onLog(const LogEntry& entry) override;
    // Main thread: takes the waiting lines, then one flashing step.
    void update(bool force);

    QV::KGL::ListControl* getList() const { return m_pList; }
    QV::KGL::ShadeAreaControl* getShade() const { return m_pShade; }

private:
    void fitWholeLines();
    void addLine(const LogEntry& entry);

    IAppBase* m_pApp;
    QV::KGL::ListControl* m_pList = nullptr;
    QV::KGL::ShadeAreaControl* m_pShade = nullptr;
    QV::GP::Rect m_listRect; // the list's place in the form, before its rows are fitted
    int m_iFittedLine = -1;  // the line height the rows were last fitted to
    int m_iBlinkCount = 0;
    bool m_bLogSink = false;
    std::mutex m_waitingLock;
    std::deque<LogEntry> m_waiting;
};

} // namespace Base::GUI::Panels
