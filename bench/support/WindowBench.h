// What the window benchmarks share: the toolkit application module without a main loop, and a
// host of the main window that answers every question with no.
#pragma once

#include "Base/GUI/MainWindow/MainWindowHost.h"
#include "uia/src/AppModule.h"
#include "uia/src/Application.h"
#include "uia/src/Lib.h"

namespace windowbench
{

struct BenchApplication : QV::UIA::Application
{
    bool init() override { return true; }
};

struct BenchModule : QV::UIA::AppModule
{
    bool init() override
    {
        return QV::UIA::Lib::init(QV::UIA::Lib::getCompiledVersion(), QV::UIA::Lib::getCompiledFlavour()) &&
               attachApplication(new BenchApplication);
    }
    void deInit(bool) override
    {
        destroyApplication();
        QV::UIA::Lib::deInit();
    }
};

class BenchHost : public Base::GUI::MainWindow::MainWindowHost
{
public:
    bool getTerminalModeAllowQuit() const override { return false; }
    bool getLiveMode() const override { return false; }
    bool getExternalMixerSwitch() const override { return false; }
    int doMessageBox(const String&, QV::GP::Message::eType) override { return 0; }
    bool getFullScreen() const override { return false; }
    void OnFullScreen() override {}
    bool doSetup() override { return true; }
};

} // namespace windowbench
