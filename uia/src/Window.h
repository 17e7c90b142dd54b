// Ordinary framework windows: sizing states and screen queries (Window), the application's
// main window (MainWindow), and the two creatable kinds, the main document window
// (StandaloneWindow) and the floating utility window (PopupWindow). Main thread only.
#pragma once

#include "uia/src/WindowBase.h"

namespace QV::GP
{
class FileName;
}

namespace QV::UIA
{

class Window : public WindowBase
{
public:
    using CreateData = WindowBase::CreateData;

    void maximize();
    void minimize();
    void normalSize();
    void idealSize();
    bool isMaximized() const;
    bool isMinimized() const;
    bool isNormalSize() const;
    bool isIdealSize() const;
    void setNormalSizeRect(const GP::Rect& rect, bool client);
    void getNormalSizeRect(GP::Rect& rect, bool client) const;
    void setFileProxy(const GP::FileName& name);
    void setModified(bool modified);

    // No work area beyond the display's on this platform: the rectangle stays as passed.
    static void getDesktopWorkspaceRect(GP::Rect& rect) {}
    // The main display's size, less 2 in width and twice the menu bar's height.
    static GP::Point getMaxClientRectSize();
    // The window layer's start-up (once; later calls only answer true) and its end.
    static bool globalInit();
    static void globalDeinit();

    // The height of the menu strip the framework draws at the top of the main window.
    static constexpr int c_iMenuBarHeight = 22;
};

// Closing it quits the application; close requests and drag-and-drop events go to the
// application.
class MainWindow : public Window
{
public:
    bool onEvent(uint32_t id, EventData* data) override;
};

class StandaloneWindow : public MainWindow
{
public:
    // Creates the platform window and makes this the application's main window. False when
    // the window exists already or the platform cannot make it.
    bool create(const CreateData& data);
};

class PopupWindow : public Window
{
public:
    using CreateData = WindowBase::CreateData;
    bool create(const CreateData& data);
};

} // namespace QV::UIA
