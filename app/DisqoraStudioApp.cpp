#include "app/DisqoraStudioApp.h"

#include "Base/GUI/MainWindow/FrameWindow.h"

#include "collection/ContentListAccessorBase.h"
#include "foundation/Log.h"
#include "gp/src/Message.h"
#include "kgl/src/ResourceManager_KGL.h"

bool DisqoraStudioApp::init()
{
    QV::GP::Message::init("Disqora 3");
    // The skin's pictures and fonts for the main window's forms.
    if (!getResourceManager()->init(kSkinTable, kSkinTable))
        Log::log(Log::eWarning, String("The skin's pictures and fonts (table 1) could not be loaded."));
    m_pStudioPlayCursor = new ContentListAccessorBase(this);
    setPlaylistAccessor(m_pStudioPlayCursor);
    // The master timer's period can only be set while nothing is subscribed to it: before the
    // splash's window subscribes its frame timer, or every frame tick runs at the default 40 ms.
    setMasterTimerTimeout(kMasterTimerMS);
    // The splash stands while the application starts; the main window replaces it. Its form's
    // labels are controls of the toolkit's classes, so the classes are there before it shows.
    registerControlClasses();
    std::unique_ptr<QV::KGL::SplashDialog2> splash = createSplashDialog();
    splash->show(nullptr);
    const bool started = DisqoraApp::init();
    splash->hide();
    if (!started)
        return false;
    // The layout menus brought up to date, and the window's notifications keeping them so.
    if (auto* frame = dynamic_cast<Base::GUI::MainWindow::FrameWindow*>(getMainWindow()))
    {
        for (int i = 0; i < Base::GUI::MainWindow::FrameWindow::kScreenSets; ++i)
            updateLayoutMenu(i, frame->getScreenSet(i));
        updateLayoutMenu(frame->getCurrentScreenSet(), frame->getCurrentSet());
        frame->addFrameWindowSink(this);
    }
    // The deck logic takes the LIVE flag the application holds.
    setLiveMode(getLiveMode());
    // Without a device that starts, the user chooses one in the audio setup. Audio that the
    // preferences started moments ago runs with these very settings: starting it again would only
    // close the device and open it anew, a round of waits on the audio server before the window
    // is drawn.
    if (!isAudioRunning() && !startAudio(m_audioSettings))
        doSetup();
    // The mapping files "DSQ3Keyboard.qks", "DSQ3Midi.qks" and "DSQ3Gui.qks" of the collection
    // folder were read when the mappings started (initMapping).
    m_bInitialised = true;
    return true;
}

void DisqoraStudioApp::deInit(bool initResult)
{
    deinitApp();
    DisqoraApp::deInit(initResult);
    // Also after a failed start-up; the main window, whose forms draw with the skin, is gone.
    getResourceManager()->deInit();
}

void DisqoraStudioApp::deinitApp()
{
    if (!m_bInitialised)
        return;
    m_bInitialised = false;
    if (auto* frame = dynamic_cast<Base::GUI::MainWindow::FrameWindow*>(getMainWindow()))
        frame->removeFrameWindowSink(this);
    muteAudio(true);
    stopMidi();
    stopAudio();
    // The three mapping files go into the collection folder; each writer logs its failure.
    deInitMapping();
    m_pStudioPlayCursor = nullptr;
    if (m_bFullScreen)
        OnFullScreen();
    deinitApplication(true);
}

void DisqoraStudioApp::setTerminalMode(bool on)
{
    DisqoraApp::setTerminalMode(on);
    if (on && !m_bFullScreen)
        OnFullScreen();
}

FrameWindowBase* DisqoraStudioApp::createFrameWindow()
{
    return new Base::GUI::MainWindow::FrameWindow(this, this);
}

namespace
{

// The configure-layout entries: text, command, and the flag whose state the check mark shows
// (none for the two style toggles; "Hide and Mute" shows the inverse of decks C and D).
struct LayoutSetting
{
    const char* text;
    int command;
    bool (*checked)(const Base::GUI::MainWindow::ScreenSet&);
};
using SS = Base::GUI::MainWindow::ScreenSet;
const LayoutSetting kLayoutSettings[] = {
    {"Show Details", 13201, [](const SS& s) { return s.showDetails; }},
    {"  Show Messages", 13202, [](const SS& s) { return s.showMessages; }},
    {"Show Browser", 13211, [](const SS& s) { return s.showBrowser; }},
    {"  Show Progressbar", 13212, [](const SS& s) { return s.showProgressBar; }},
    {"  Show Favorites", 13213, [](const SS& s) { return s.showFavorites; }},
    {"  Show Browser Button Controls", 13214, [](const SS& s) { return s.showBrowserButtonControls; }},
    {nullptr, 0, nullptr},
    {"Toggle Style for Deck A and B", 13203, nullptr},
    {"Toggle Style for Deck C and D", 13204, nullptr},
    {"Hide and Mute Deck C and D", 13205, [](const SS& s) { return !s.showDecksCD; }},
    {nullptr, 0, nullptr},
    {"Show Pitch Fader", 13206, [](const SS& s) { return s.showPitchFader; }},
    {"Show Mixer FX Controls", 13207, [](const SS& s) { return s.showMixerEffectControls; }},
    {"Show Mixer EQ Controls", 13208, [](const SS& s) { return s.showMixerEQControls; }},
    {"Show Mixer Channel Controls", 13209, [](const SS& s) { return s.showMixerChannelControls; }},
    {"Show Mixer Master Controls", 13210, [](const SS& s) { return s.showMixerMasterControls; }},
    {nullptr, 0, nullptr},
    {"Lock Current Layout", 13215, [](const SS& s) { return s.locked; }},
};

} // namespace

void DisqoraStudioApp::createAppMenu()
{
    QV::UIA::HMenuBar bar;
    bar.create();
    bar.insertCommandAt(-1, "&About...", int(QV::UIA::kCommandAbout), 0, 0);
    bar.insertCommandAt(-1, "&Preferences...", int(QV::UIA::kCommandPreferences), 0, 0);

    m_layoutsMenu.create(2);
    for (int i = 1; i <= 10; ++i)
    {
        const std::string text = i < 10 ? "Layout #&" + std::to_string(i) : std::string("Layout #1&0");
        m_layoutsMenu.insertCommandAt(-1, text.c_str(), kCommandLayoutFirst + i - 1, 0, 0);
    }
    m_configureLayoutMenu.create(3);
    for (const LayoutSetting& entry : kLayoutSettings)
        if (entry.text == nullptr)
            m_configureLayoutMenu.insertSeparatorAt(-1);
        else
            m_configureLayoutMenu.insertCommandAt(-1, entry.text, entry.command, 0, 0);

    QV::UIA::HPopupMenu menu;
    menu.create(4);
    menu.insertSubMenuAt(-1, "&Layouts", m_layoutsMenu);
    menu.insertSubMenuAt(-1, "&Configure Layout", m_configureLayoutMenu);
    menu.insertSeparatorAt(-1);
    menu.insertCommandAt(-1, "&Fullscreen", kCommandFullScreen, 0, 0);
    menu.insertCommandAt(-1, "&Mini View", kCommandMiniView, 0, 0);
    bar.insertSubMenuAt(-1, "&View", menu);
    menu.create(5);
    menu.insertCommandAt(-1, "Open &Manual...", kCommandOpenManual, 0, 0);
    menu.insertSeparatorAt(-1);
    menu.insertCommandAt(-1, "&Visit Disqora 3 on the web", kCommandVisitWebPage, 0, 0);
    menu.insertSeparatorAt(-1);
    menu.insertCommandAt(-1, "&About Disqora 3...", kCommandHelpAbout, 0, 0);
    bar.insertSubMenuAt(-1, "&Help", menu);
    setMenu(bar);
}

void DisqoraStudioApp::updateLayoutMenu(int index, const Base::GUI::MainWindow::ScreenSet& set)
{
    if (m_layoutsMenu.isNull())
        return;
    if (index >= 0 && index <= 9)
        m_layoutsMenu.setItemTextID(kCommandLayoutFirst + index,
                                    QV::UIA::applyMnemonicRule(static_cast<const char*>(set.name)).c_str());
    for (int k = 0; k < 10; ++k)
        m_layoutsMenu.checkItemId(kCommandLayoutFirst + k, k == index);
    auto* frame = dynamic_cast<Base::GUI::MainWindow::FrameWindow*>(getMainWindow());
    if (frame == nullptr || index != frame->getCurrentScreenSet())
        return;
    for (const LayoutSetting& entry : kLayoutSettings)
        if (entry.checked != nullptr)
            m_configureLayoutMenu.checkItemId(entry.command, entry.checked(set));
}

void DisqoraStudioApp::onScreenSetChanged(int index, const Base::GUI::MainWindow::ScreenSet& set)
{
    updateLayoutMenu(index, set);
}
