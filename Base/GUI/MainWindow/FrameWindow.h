// The application's one main window. Its rows: the header (0), the messages and details panels
// (1), the upper bar (2), the player-view row (3), decks A and B in the big and the small style
// (4, 5) with the mixer between them, the middle bar (6), decks C and D (7, 8), the lower bar (9),
// the browser (10, the fill row), the background (11), the footer (12) and the mini-view row
// (13). Ten stored screen sets and the current one decide which rows and forms show; the window
// keeps them in the settings, offers them in the header's layout menu and panels menu and answers
// the layout controls. It also switches full-screen, player and mini views, feeds the level
// meters on every frame and asks before the program quits. User-interface thread only.
#pragma once

#include "Base/GUI/Browser/DisqoraDragDropFormat.h"
#include "Base/GUI/Deck/DeckForm.h"
#include "Base/GUI/Deck/DeckPitchForm.h"
#include "Base/GUI/MainWindow/FrameWindowBase.h"
#include "Base/GUI/MainWindow/HeaderForm.h"
#include "Base/GUI/MainWindow/ScreenSet.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"
#include "uia/src/DragDropData.h"

#include <array>
#include <memory>

namespace QV::KGL
{
class Font;
}

namespace Base::GUI::MainWindow
{

class MainWindowHost;

class FrameWindow : public FrameWindowBase
{
public:
    static constexpr int kScreenSets = 10;
    static constexpr uint32_t kFrameColor = 0xFF303131;
    static constexpr uint32_t kLayoutMenuID = 6666;
    static constexpr uint32_t kPanelsMenuID = 6667;
    // The rows of the layout.
    enum : unsigned
    {
        eRowHeader = 0,
        eRowDetails = 1,
        eRowUpperBar = 2,
        eRowPlayer = 3,
        eRowDecksABBig = 4,
        eRowDecksABSmall = 5,
        eRowMiddleBar = 6,
        eRowDecksCDBig = 7,
        eRowDecksCDSmall = 8,
        eRowLowerBar = 9,
        eRowBrowser = 10,
        eRowBackground = 11,
        eRowFooter = 12,
        eRowMini = 13,
    };

    FrameWindow(IAppBase* app, MainWindowHost* host);
    ~FrameWindow() override;

    bool create() override;
    bool init() override;
    void deInit() override;
    void reloadForm() override;
    // The browser's progress strip; none while the skin has no browser or no strip.
    ProgressIndicator* getProgressIndicator() override;
    void initFonts(unsigned size) override;
    void update(bool force) override;
    bool onClose() override;
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onControlValueChanged(Control* control, int channel) override;
    void onSettingsChanged(IAppBase* app, const Settings& oldSettings, const Settings& newSettings) override;
    void onSettingsRetrieve(IAppBase* app, Settings& settings) override;
    void setWindowSize(int width, int height, bool remember) override;
    void setFullScreenMode(bool on, int width, int height) override;
    void followWindowSize();
    // Whether the window shows the size of the full screen it has just left: the window manager
    // answers the way back late, and until then the window, and the moves and resizes asked of
    // it, report the full screen's size, which the rows must not take (cut to the screen, it would
    // stay as the window's size).
    bool leftFullScreenSize(QV::GP::Point size) const;
    void setPlayerView(bool on) override;
    void setMiniView(bool mini, bool rememberPosition) override;
    bool getMiniView() const override { return m_bMiniView; }

    // Screen sets.
    void handleScreenSetMenu(int command) override;
    void handleScreenSetPanelMenu(int command) override;
    void onDetailPageSelect(int page) override;
    int getCurrentScreenSet() override { return m_iSelectedScreenSet; }
    const ScreenSet& getScreenSet(int index) override;
    const ScreenSet& getCurrentSet() const { return m_currentScreenSet; }
    void setScreenSet(int index);
    void setScreenSet(const ScreenSet& set);
    void setDeckStyle(int pair, EDeckStyle style);
    void changeScreenSetName(const String& name);
    void lockScreenSet(bool lock);
    void initScreenSets();
    void showScreenSetMenu();
    void showPanelsMenu(QV::GP::Point at);

    // The forms and menus, for the frame's tests and tools.
    HeaderForm& getHeaderForm() { return m_header; }
    FooterForm& getFooterForm() { return m_footer; }
    Deck::DeckForm* getDeckForm(int style, int deck) const { return m_deckForms[style][deck].get(); }
    Deck::DeckPitchForm* getPitchForm(int style, int deck) const { return m_pitchForms[style][deck].get(); }
    QV::KGL::Form* getMixerForm(int style, int pair) const { return m_mixerForms[style][pair].get(); }
    QV::KGL::Form* getChannelForm(int style, int deck) const { return m_channelForms[style][deck].get(); }
    QV::KGL::Form* getEQForm(int style, int deck) const { return m_eqForms[style][deck].get(); }
    QV::KGL::Form* getEffectForm(int style, int deck) const { return m_effectForms[style][deck].get(); }
    QV::KGL::PopupMenu& getLayoutMenu() { return m_layoutMenu; }
    QV::KGL::PopupMenu& getPanelsMenu() { return m_panelsMenu; }
    bool areFormsLoaded() const { return m_bFormsLoaded; }
    QV::GP::Point getMiniPosition() const { return m_miniPosition; }

private:
    using FormPtr = std::unique_ptr<QV::KGL::Form>;

    void selectScreenSet(int index);
    void updateScreenSetDisplay();
    void setColorFrameBG(uint32_t colour);
    void buildMenus();
    void fillDeckRow(int pair, int style);
    void updateDecks(bool force);
    void writeLevelControls();
    void deInitFonts();
    // The deck whose style-0 or style-1 deck form is the form; -1 for any other form.
    int deckOfForm(const QV::KGL::Form* form) const;
    void onMouseButton(QV::UIA::EventData* data);
    // Starts the pending deck drag once the mouse has moved far enough from the press.
    void onMouseMove(QV::UIA::EventData* data);
    // Drags over the window: tracks or a deck onto a deck form, files from the desktop as
    // tracks; whether the window takes them.
    bool onDragRequest(QV::UIA::DragDropRequestEventData* request);
    bool onDragReceive(QV::UIA::DragDropReceiveEventData* receive);
    int deckAtPoint(QV::GP::Point point) const;

    MainWindowHost* m_pHost;
    bool m_bFormsLoaded = false;
    // Set when the forms were (re)loaded, until the next update has given them their values.
    bool m_bStartingValues = false;
    // Frame ticks after leaving full screen during which the rows follow the window's real size:
    // the window manager answers the way back with sizes that may arrive late and out of order.
    int m_iFollowSizeTicks = 0;
    int m_iPreviousScreenSet = 0;
    int m_iSelectedScreenSet = 0;
    std::array<ScreenSet, kScreenSets> m_screenSets;
    bool m_bMiniView = false;
    QV::KGL::PopupMenu m_layoutMenu;
    QV::KGL::PopupMenu m_panelsMenu;
    ScreenSet m_currentScreenSet;
    bool m_bExternalMixer = false;
    bool m_bFontsInitialised = false;
    std::vector<uint32_t> m_heldFonts;
    HeaderForm m_header;
    // [style][deck]; a form the skin does not have yet stays null and its place empty.
    std::array<std::array<std::unique_ptr<Deck::DeckForm>, 4>, 2> m_deckForms;
    std::array<std::array<std::unique_ptr<Deck::DeckPitchForm>, 4>, 2> m_pitchForms;
    std::array<std::array<FormPtr, 4>, 2> m_eqForms;
    std::array<std::array<FormPtr, 4>, 2> m_effectForms;
    std::array<std::array<FormPtr, 4>, 2> m_channelForms;
    std::array<std::array<FormPtr, 2>, 2> m_mixerForms;
    std::array<std::array<std::array<QV::KGL::Form, 10>, 2>, 2> m_spacers;
    QV::KGL::Form m_upperBar;
    QV::KGL::Form m_middleBar;
    QV::KGL::Form m_lowerBar;
    FooterForm m_footer;
    QV::GP::Point m_miniPosition{0, 0};
    QV::GP::Point m_miniRestorePosition{0, 0};
    QV::GP::Point m_miniRestoreSize{0, 0};
    // The deck whose handle (control 1) the left button pressed, and where: moving the mouse a few
    // pixels from there drags the deck.
    int m_iPendingDeckDrag = -1;
    QV::GP::Point m_deckDragFrom{0, 0};
    Browser::DisqoraDuplicateDeckDragDropData m_deckDragData;
    // The form target that took a converted desktop drag, to which the drop goes.
    QV::UIA::EventTarget* m_pForwardedDropTarget = nullptr;
};

} // namespace Base::GUI::MainWindow
