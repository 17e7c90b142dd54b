// The platform window of a top-level framework window that owns its native window (ordinary
// windows and dialogs): paint cycle, close request, ideal size, size limits and saved state.
// Main thread only.
#pragma once

#include "uia/src/WindowImplBaseNative.h"

namespace QV::UIA::DETAIL
{

class WindowImplNativeStandAlone : public WindowImplBaseNative
{
public:
    explicit WindowImplNativeStandAlone(WindowBase& window) : WindowImplBaseNative(window) {}

    // Sends 1000010; answered, the content takes that size. A minimised window stays as it is.
    void idealSize() override;
    void getState(WindowState& state) override;
    void restoreState(const WindowState& state) override;
    // The close box asks 1000011; the window closes unless the answer is false.
    bool handleWindowEvent(const plat::InputEvent& event) override;
    void* getOSHandle() const override;
    // Asks 1000009 and hands the answer to the window manager.
    void applySizeLimits() override;
};

} // namespace QV::UIA::DETAIL
