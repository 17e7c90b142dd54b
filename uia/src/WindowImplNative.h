// The platform window of stand-alone (document) and popup (floating) framework windows:
// creation from the creation data and the window layer's start-up. Main thread only.
#pragma once

#include "uia/src/WindowBase.h"
#include "uia/src/WindowImplNativeStandAlone.h"

namespace QV::UIA::DETAIL
{

class WindowImplNative : public WindowImplNativeStandAlone
{
public:
    enum class Kind
    {
        eDocument, // StandaloneWindow
        eFloating, // PopupWindow
    };

    explicit WindowImplNative(WindowBase& window) : WindowImplNativeStandAlone(window) {}

    // Creates the native window from the data with the look the kind's style bits ask for, binds
    // it and sends 1000000. False (logged) when the platform cannot make the window.
    bool createWindow(const WindowBase::CreateData& data, Kind kind, WindowBase* parent);

    // Starts the video subsystem and routes the native windows' events to the windows.
    static bool globalInit();
    static void globalDeinit();
    static void traceWindowOSMessages(bool) {}

    // The native window flags (plat::NativeWindow) the style bits of a kind ask for.
    static uint32_t nativeFlags(uint32_t style, Kind kind);
    // The content rectangle the data ask for: 300 by 200 at (100, 100) unless given.
    static GP::Rect contentRect(const WindowBase::CreateData& data);
};

} // namespace QV::UIA::DETAIL
