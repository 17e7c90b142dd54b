// The main window's screen sets: selecting and applying them to the rows, the layout and panels
// menus, the layout controls and their keys in the settings.
#include "Base/GUI/MainWindow/FrameWindow.h"

#include "Base/GUI/Browser/BrowserFormBase.h"
#include "Base/GUI/MainWindow/MainWindowHost.h"
#include "Base/GUI/MainWindow/ScreenSetText.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "controls/Settings.h"
#include "foundation/Log.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"

namespace Base::GUI::MainWindow
{

namespace
{

constexpr unsigned kLayoutSelectControl = 4186;
constexpr unsigned kLayoutToggleControl = 4206;
// The first of ten controls in a row, one for each layout: 4187 selects layout 0 and 4196 layout
// 9.
constexpr unsigned kLayoutFirstControl = 4187;
// Menu commands count up from here with the layout's index. They must not run into the panel
// commands, which start at 13201.
constexpr int kLayoutMenuFirst = 13101;
// The panel commands have to stay without gaps from here to kPanelLock, because showPanelsMenu
// walks through that range to set the ticks. A command placed outside it would never get one.
constexpr int kPanelShowDetails = 13201;
constexpr int kPanelShowMessages = 13202;
constexpr int kPanelStyleAB = 13203;
constexpr int kPanelStyleCD = 13204;
constexpr int kPanelHideDecksCD = 13205;
constexpr int kPanelPitchFader = 13206;
constexpr int kPanelMixerFX = 13207;
constexpr int kPanelMixerEQ = 13208;
constexpr int kPanelMixerChannel = 13209;
constexpr int kPanelMixerMaster = 13210;
constexpr int kPanelShowBrowser = 13211;
constexpr int kPanelProgressBar = 13212;
constexpr int kPanelFavorites = 13213;
constexpr int kPanelBrowserButtons = 13214;
constexpr int kPanelLock = 13215;
// A client height at which the browser hides its list header, tree, progress and shortcut bars.
constexpr int kCompactBrowserHeight = 150;

const wchar_t* const kKeySelected = L"View.ScreenSet.Selected";

// The number in the key is the index from 0, while the menu and the log count from 1:
// "View.ScreenSet.0" holds the layout shown as number 1.
String screenSetKey(int index)
{
    String key;
    key.format(L"View.ScreenSet.%d", index);
    return key;
}

// Finds the yes-or-no field behind a panel command, so that switching it and ticking it share one
// table. The pointer leads into the given set and is good only as long as that set. Style and lock
// commands have no such field and give null.
bool* panelFlag(ScreenSet& set, int command)
{
    switch (command)
    {
    case kPanelShowDetails: return &set.showDetails;
    case kPanelShowMessages: return &set.showMessages;
    // The one command worded the other way round: its entry says "Hide", so showPanelsMenu ticks
    // it when this flag is false.
    case kPanelHideDecksCD: return &set.showDecksCD;
    case kPanelPitchFader: return &set.showPitchFader;
    case kPanelMixerFX: return &set.showMixerEffectControls;
    case kPanelMixerEQ: return &set.showMixerEQControls;
    case kPanelMixerChannel: return &set.showMixerChannelControls;
    case kPanelMixerMaster: return &set.showMixerMasterControls;
    case kPanelShowBrowser: return &set.showBrowser;
    case kPanelProgressBar: return &set.showProgressBar;
    case kPanelFavorites: return &set.showFavorites;
    case kPanelBrowserButtons: return &set.showBrowserButtonControls;
    default: return nullptr;
    }
}

} // namespace

// An index out of range is moved to the nearest end, so -1 gives the first layout.
const ScreenSet& FrameWindow::getScreenSet(int index)
{
    return m_screenSets[size_t(std::clamp(index, 0, kScreenSets - 1))];
}

// The common path for the menu, the controls and the settings. It records the choice, publishes it
// through the select control and applies the stored layout.
void FrameWindow::selectScreenSet(int index)
{
    index = std::clamp(index, 0, kScreenSets - 1);
    // Choosing the same layout again keeps the previous one, so the toggle control still has
    // another layout to go back to.
    if (index != m_iSelectedScreenSet)
        m_iPreviousScreenSet = m_iSelectedScreenSet;
    // Must be set before the select control is written: the write can come back through
    // onControlValueChanged, which ignores a value equal to the selected index.
    m_iSelectedScreenSet = index;
    String trace;
    trace.format(L"Layout %d selected: %ls", index + 1, m_screenSets[size_t(index)].name.getBuffer());
    Log::log(Log::eTrace, trace);
    if (ControlManager* controls = m_pApp != nullptr ? m_pApp->getControlManager() : nullptr)
        writeControl(controls->getControlByID(kLayoutSelectControl), 0, index);
    updateScreenSetDisplay();
    setScreenSet(m_screenSets[size_t(index)]);
}

void FrameWindow::setScreenSet(int index)
{
    selectScreenSet(index);
}

void FrameWindow::handleScreenSetMenu(int command)
{
    // Command 13103 gives index 2, the third layout.
    selectScreenSet(command - kLayoutMenuFirst);
}

// Works on a copy of the set on screen and applies it as a whole. An unknown command, such as a
// separator's 0, changes nothing.
void FrameWindow::handleScreenSetPanelMenu(int command)
{
    ScreenSet set = m_currentScreenSet;
    if (command == kPanelLock)
    {
        // The lock is a property of the stored layout and changes nothing on screen, so no new
        // layout is needed.
        lockScreenSet(!m_screenSets[size_t(m_iSelectedScreenSet)].locked);
        return;
    }
    if (command == kPanelStyleAB || command == kPanelStyleCD)
    {
        EDeckStyle& style = command == kPanelStyleAB ? set.deckStyleAB : set.deckStyleCD;
        style = style == eDeckStyleBig ? eDeckStyleSmall : eDeckStyleBig;
    }
    else if (bool* flag = panelFlag(set, command))
        *flag = !*flag;
    else
        return;
    setScreenSet(set);
}

void FrameWindow::setDeckStyle(int pair, EDeckStyle style)
{
    ScreenSet set = m_currentScreenSet;
    (pair == 0 ? set.deckStyleAB : set.deckStyleCD) = style;
    setScreenSet(set);
}

// Writes the name to the set on screen and to the stored one alike, whether or not the layout is
// locked.
void FrameWindow::changeScreenSetName(const String& name)
{
    m_currentScreenSet.name = name;
    m_screenSets[size_t(m_iSelectedScreenSet)].name = name;
    updateScreenSetDisplay();
}

// Shows the selected layout's name in the header and tells the observers. The name field may be an
// edit field or a plain label, and both are served; a header not yet initialised is skipped, but
// the observers still hear of it.
void FrameWindow::updateScreenSetDisplay()
{
    const std::string name(static_cast<const char*>(m_screenSets[size_t(m_iSelectedScreenSet)].name));
    if (QV::KGL::Control* field = m_header.isInitialized() ? m_header.getControl(HeaderForm::kLayoutName) : nullptr)
    {
        // An equal text is left alone: the field may be in the middle of an edit.
        if (auto* edit = dynamic_cast<QV::KGL::TextEditControl*>(field))
        {
            if (edit->getText() != name)
                edit->setText(name.c_str());
        }
        else if (auto* label = dynamic_cast<QV::KGL::LabelControl*>(field))
            label->setText(name);
    }
    notifyScreenSetChanged(m_iSelectedScreenSet, m_currentScreenSet);
}

// While a layout is locked, changes show on screen but are not stored. Unlocking keeps them: the
// stored layout takes over what is on screen at that moment.
void FrameWindow::lockScreenSet(bool lock)
{
    ScreenSet& stored = m_screenSets[size_t(m_iSelectedScreenSet)];
    if (stored.locked && !lock)
        stored = m_currentScreenSet;
    // Both copies must carry the same flag, because setScreenSet copies the whole set into an
    // unlocked layout and would otherwise bring back the old state of the lock.
    m_currentScreenSet.locked = lock;
    stored.locked = lock;
    notifyScreenSetChanged(m_iSelectedScreenSet, m_currentScreenSet);
}

// Fills all layouts with their defaults and applies the selected one, so there is something valid
// to show before the settings replace it.
void FrameWindow::initScreenSets()
{
    for (int i = 0; i < kScreenSets; ++i)
        m_screenSets[size_t(i)] = ScreenSet::storedDefault(i);
    selectScreenSet(m_iSelectedScreenSet);
}

// Every change to the layout ends here. The set is taken over and stored if allowed, rows and
// forms are switched, the browser is fitted to the height left, the observers are told, and one
// doLayout at the end puts everything in place. The mini view goes before the player view, and
// both override what the set asks for without changing the set.
void FrameWindow::setScreenSet(const ScreenSet& set)
{
    PanelFormManager* manager = getPanelFormManager();
    // Callers may pass the current set or a stored one by reference. Both assignments are then at
    // worst a copy onto itself, and the code below reads the member.
    m_currentScreenSet = set;
    // A locked layout keeps its stored form: a panel hidden while it is locked is back when the
    // layout is selected again.
    if (!m_screenSets[size_t(m_iSelectedScreenSet)].locked)
        m_screenSets[size_t(m_iSelectedScreenSet)] = set;
    const ScreenSet& s = m_currentScreenSet;
    const bool mini = m_bMiniView;
    const bool player = m_bPlayerView;
    auto row = [manager](unsigned r, bool visible) { manager->setRowVisible(r, visible, false); };
    auto show = [](QV::KGL::Form* form, bool visible)
    {
        // A form already in the wanted state is left alone, so its container is told only of real
        // changes. Slots without a form, or with one not yet initialised, are passed over.
        if (form != nullptr && form->isInitialized() && form->isVisible() != visible)
        {
            form->setVisible(visible);
            if (form->getFormContainer() != nullptr)
                form->getFormContainer()->onFormChanged(*form);
        }
    };

    row(eRowHeader, !mini);
    row(eRowUpperBar, !mini);
    row(eRowLowerBar, !mini);
    row(eRowBrowser, s.showBrowser && !mini);
    // Without the browser the background form takes the spare height, in full screen and in a
    // window alike: the window keeps its size, and no part of it is left undrawn. The mini view's
    // empty row shows the same plain face.
    row(eRowBackground, !s.showBrowser || mini);
    row(eRowFooter, s.showBrowser && !mini);
    // Browser and background are shown under opposite conditions, so the row that takes the spare
    // height is one that is visible.
    manager->setFillRow(s.showBrowser && !mini ? int(eRowBrowser) : int(eRowBackground));
    if (mini)
    {
        for (unsigned r : {eRowDecksABBig, eRowDecksABSmall, eRowMiddleBar, eRowDecksCDBig, eRowDecksCDSmall, eRowPlayer})
            row(r, false);
        row(eRowMini, true);
    }
    else if (row(eRowMini, false), player)
    {
        // The comma in the condition above hides the mini row first and then tests the player
        // flag, so this branch and the next both start without that row.
        for (unsigned r : {eRowDecksABBig, eRowDecksABSmall, eRowMiddleBar, eRowDecksCDBig, eRowDecksCDSmall})
            row(r, false);
        row(eRowPlayer, true);
    }
    else
    {
        row(eRowPlayer, false);
        // The big and small rows of a pair are opposites, so a shown pair fills exactly one of
        // them. For C and D both are off, with the middle bar, when the pair is hidden.
        row(eRowDecksABBig, s.deckStyleAB == eDeckStyleBig);
        row(eRowDecksABSmall, s.deckStyleAB != eDeckStyleBig);
        row(eRowMiddleBar, s.showDecksCD);
        row(eRowDecksCDBig, s.showDecksCD && s.deckStyleCD == eDeckStyleBig);
        row(eRowDecksCDSmall, s.showDecksCD && s.deckStyleCD != eDeckStyleBig);
    }

    // The number of pairs whose inner forms need setting: none in the player view, otherwise one
    // or two. The forms of a hidden pair or style keep their last state and are set when they are
    // next shown.
    const int activePairs = player ? 0 : s.showDecksCD ? 2 : 1;
    if (!mini)
        for (int p = 0; p < activePairs; ++p)
        {
            const int st = (p == 0 ? s.deckStyleAB : s.deckStyleCD) == eDeckStyleBig ? 0 : 1;
            // Pair 0 gives decks 0 and 1, pair 1 gives decks 2 and 3.
            const int L = 2 * p, R = L + 1;
            auto& spacers = m_spacers[st][p];
            // Without its pitch fader a deck keeps a tempo control: the knob in its tempo bar.
            for (int d : {L, R})
            {
                show(m_pitchForms[st][d].get(), s.showPitchFader);
                if (Deck::DeckForm* deck = m_deckForms[st][d].get())
                    deck->showTempoKnob(!s.showPitchFader);
            }
            // The spacers are switched together with the forms they stand beside. The sides mirror
            // each other: effects, equaliser and channel use spacers 1, 2 and 3 on the left and 8,
            // 7 and 6 on the right, with the master section's 4 between them.
            show(&spacers[1], s.showMixerEffectControls);
            show(m_effectForms[st][L].get(), s.showMixerEffectControls);
            show(&spacers[2], s.showMixerEQControls);
            show(m_eqForms[st][L].get(), s.showMixerEQControls);
            show(&spacers[3], s.showMixerChannelControls);
            show(m_channelForms[st][L].get(), s.showMixerChannelControls);
            show(&spacers[8], s.showMixerEffectControls);
            show(m_effectForms[st][R].get(), s.showMixerEffectControls);
            show(&spacers[7], s.showMixerEQControls);
            show(m_eqForms[st][R].get(), s.showMixerEQControls);
            show(&spacers[6], s.showMixerChannelControls);
            show(m_channelForms[st][R].get(), s.showMixerChannelControls);
            if (m_pApp != nullptr)
            {
                // Called only while a deck pair is shown; in the player and mini views the
                // application keeps the values it was last given.
                m_pApp->setExternalMixerEQControls(s.showMixerEQControls);
                m_pApp->setExternalMixerVolumeControls(s.showMixerChannelControls);
            }
            // With an external mixer the master section is hidden, but the set keeps its wish. It
            // returns when update notices that the switch has gone back.
            const bool master = s.showMixerMasterControls && !m_bExternalMixer;
            show(&spacers[4], master);
            show(m_mixerForms[st][p].get(), master);
        }

    // How much height the browser keeps: below kCompactBrowserHeight its bars give way.
    const int clientHeight = m_bFullScreen ? m_fullScreenSize.y : m_storedSize.y;
    int used = m_header.isInitialized() ? m_header.getSize().y : 0;
    if (s.showDetails && getDetailsForm() != nullptr)
        used += getDetailsForm()->getSize().y;
    // One deck's height stands for the whole pair, since both decks share a row.
    if (QV::KGL::Form* deckA = m_deckForms[s.deckStyleAB == eDeckStyleBig ? 0 : 1][0].get())
        used += deckA->getSize().y;
    if (s.showDecksCD && !player)
        if (QV::KGL::Form* deckC = m_deckForms[s.deckStyleCD == eDeckStyleBig ? 0 : 1][2].get())
            used += deckC->getSize().y;
    const int left = clientHeight - used;
    // Exactly 150 already counts as compact. For example, with a client height of 800, a header of
    // 60 and details, A/B and C/D of 200 each, 140 remain and the bars go; hiding C and D leaves
    // 340 and brings them back.
    const bool compact = left <= kCompactBrowserHeight;
    Browser::BrowserFormBase* browser = getBrowser();
    if (browser != nullptr)
    {
        browser->showListHeader(!compact);
        browser->showTreeSection(!compact);
        browser->showControls(s.showBrowserButtonControls);
    }
    String trace;
    trace.format(L"ScreenSet applied (ClientHeight: %d, Left: %d), Layouting (%dx%d)...", clientHeight, left,
                 int(m_storedSize.x), int(m_storedSize.y));
    Log::log(Log::eTrace, trace);

    const bool details = s.showDetails && !player && !mini;
    row(eRowDetails, details);
    // The messages panel shows only in a shown row 1: the player and mini views hide it too.
    show(getMessagesForm(), details && s.showMessages);
    setMessagesShown(details && s.showMessages);
    // The page is selected only if it differs, which spares a needless switch each time a layout
    // is applied.
    if (getDetailsForm() != nullptr && getDetailsForm()->getCurrentPage() != s.detailPage)
        getDetailsForm()->selectPage(s.detailPage);
    if (browser != nullptr)
    {
        // Lack of height overrides the user's choice but does not change it, so the bars come back
        // once there is room.
        browser->showProgressBar(!compact && s.showProgressBar);
        browser->showShortcutBar(!compact && s.showFavorites);
    }
    if (m_pApp != nullptr)
        m_pApp->setActiveDecks(s.showDecksCD ? 4 : 2);
    notifyScreenSetChanged(m_iSelectedScreenSet, m_currentScreenSet);
    manager->doLayout(nullptr);
    // The browser arranges its own parts only now, when doLayout has given it its final size.
    if (browser != nullptr)
        browser->resized();
    trace.format(L"Layouting done (%dx%d)...", int(m_storedSize.x), int(m_storedSize.y));
    Log::log(Log::eTrace, trace);
}

// Clears both menus before filling them, so the entries do not pile up if it runs again. Ticks and
// changing texts are left to the two show methods, which set them each time a menu opens.
void FrameWindow::buildMenus()
{
    m_layoutMenu.setID(kLayoutMenuID);
    m_panelsMenu.setID(kPanelsMenuID);
    m_layoutMenu.clear();
    for (int i = 0; i < kScreenSets; ++i)
    {
        // A placeholder; showScreenSetMenu replaces it with the layout's own name.
        const std::string text = "Layout #" + std::to_string(i + 1);
        m_layoutMenu.addEntry(text.c_str(), "", kLayoutMenuFirst + i);
    }
    m_panelsMenu.clear();
    const std::pair<int, const char*> entries[] = {
        {kPanelShowDetails, "Show Details"},
        {kPanelShowMessages, "  Show Messages"},
        {kPanelShowBrowser, "Show Browser"},
        {kPanelProgressBar, "  Show Progressbar"},
        {kPanelFavorites, "  Show Favorites"},
        {kPanelBrowserButtons, "  Show Browser Button Controls"},
        {0, nullptr},
        {kPanelStyleAB, "Toggle Style for Deck A and B"},
        {kPanelStyleCD, "Toggle Style for Deck C and D"},
        {kPanelHideDecksCD, "Hide and Mute Deck C and D"},
        {0, nullptr},
        {kPanelPitchFader, "Show Pitch Fader"},
        {kPanelMixerFX, "Show Mixer FX Controls"},
        {kPanelMixerEQ, "Show Mixer EQ Controls"},
        {kPanelMixerChannel, "Show Mixer Channel Controls"},
        {kPanelMixerMaster, "Show Mixer Master Controls"},
        {0, nullptr},
        {kPanelLock, "Lock Current Layout"},
    };
    // An entry without text stands for a separator, and its 0 is not used as a command.
    for (const auto& [data, text] : entries)
        if (text == nullptr)
            m_panelsMenu.addSeparator();
        else
            m_panelsMenu.addEntry(text, "", data);
    for (QV::KGL::PopupMenu* menu : {&m_layoutMenu, &m_panelsMenu})
    {
        menu->reloadDefaults();
        // This window listens to both menus, which brings their choices to onControlEvent.
        menu->addEventListener(this);
    }
}

void FrameWindow::showScreenSetMenu()
{
    QV::KGL::Control* field = m_header.getControl(HeaderForm::kLayoutName);
    for (int i = 0; i < kScreenSets; ++i)
    {
        // Found by its command and not by its position, so the menu's order can change without
        // harm.
        const int index = m_layoutMenu.findIdxFromUserData(kLayoutMenuFirst + i);
        const std::string name(static_cast<const char*>(m_screenSets[size_t(i)].name));
        m_layoutMenu.setString(index, name.c_str(), "");
        // State 1 shows the tick and 2 shows none; showPanelsMenu uses the same two values.
        m_layoutMenu.setState(index, i == m_iSelectedScreenSet ? 1 : 2);
    }
    // Opens at the lower left corner of the name field, or below the header if there is no such
    // field.
    const QV::GP::Point at = field != nullptr ? QV::GP::Point(field->getRect().left(), field->getRect().bottom())
                                              : QV::GP::Point(0, m_header.getSize().y);
    // The menu hangs from the name field as its list: as wide as the field.
    m_layoutMenu.m_iFixedWidth = field != nullptr ? field->getRect().width() : -1;
    m_layoutMenu.popup(at, &m_header, true, true);
}

void FrameWindow::showPanelsMenu(QV::GP::Point at)
{
    const ScreenSet& s = m_currentScreenSet;
    for (int command = kPanelShowDetails; command <= kPanelLock; ++command)
    {
        const int index = m_panelsMenu.findIdxFromUserData(command);
        // The two style entries get no tick, as their text tells the state; it is set after the
        // loop.
        if (index < 0 || command == kPanelStyleAB || command == kPanelStyleCD)
            continue;
        bool checked = false;
        if (command == kPanelLock)
            checked = m_screenSets[size_t(m_iSelectedScreenSet)].locked;
        else if (command == kPanelHideDecksCD)
            checked = !s.showDecksCD;
        else if (bool* flag = panelFlag(const_cast<ScreenSet&>(s), command))
            checked = *flag;
        m_panelsMenu.setState(index, checked ? 1 : 2);
    }
    // Messages appear only inside the details row, so their entry is greyed out while details are
    // off.
    m_panelsMenu.disableEntry(m_panelsMenu.findIdxFromUserData(kPanelShowMessages), !s.showDetails);
    // The text names what a click will do, not the present state: a small pair offers "Maximize".
    m_panelsMenu.setString(m_panelsMenu.findIdxFromUserData(kPanelStyleAB),
                           s.deckStyleAB != eDeckStyleBig ? "Maximize Deck A and B" : "Minimize Deck A and B", "");
    m_panelsMenu.setString(m_panelsMenu.findIdxFromUserData(kPanelStyleCD),
                           s.deckStyleCD != eDeckStyleBig ? "Maximize Deck C and D" : "Minimize Deck C and D", "");
    m_panelsMenu.popup(at, &m_header, true, true);
}

void FrameWindow::onDetailPageSelect(int page)
{
    // The layout remembers the page it shows.
    m_currentScreenSet.detailPage = page;
    // Written straight into both copies, so the page is kept even in a locked layout. Going
    // through setScreenSet would lay out the whole window for a mere change of page.
    m_screenSets[size_t(m_iSelectedScreenSet)].detailPage = page;
}

// Lets mapped controls choose layouts: one holds the index, one switches back to the previous
// layout, and ten act as buttons for one layout each.
void FrameWindow::onControlValueChanged(Control* control, int channel)
{
    FrameWindowBase::onControlValueChanged(control, channel);
    if (control == nullptr || channel < 0 || unsigned(channel) >= control->getChannels())
        return;
    const unsigned id = control->getID();
    const int value = control->getValue(unsigned(channel));
    if (id == kLayoutSelectControl)
    {
        // An equal value is ignored, which stops the echo of the write made by selectScreenSet.
        if (value >= 0 && value <= 9 && value != m_iSelectedScreenSet)
            selectScreenSet(value);
    }
    else if (id == kLayoutToggleControl)
    {
        if (value > 0)
        {
            // Selecting swaps the two indices: with 2 selected and 5 before it, the first press
            // goes to 5 and the next one back to 2.
            selectScreenSet(m_iPreviousScreenSet);
            // Set back silently, so the next press is a change again and the reset itself does not
            // call this method.
            control->setValueSilent(unsigned(channel), 0);
        }
    }
    else if (id >= kLayoutFirstControl && id < kLayoutFirstControl + 10)
    {
        // Control 4190 selects index 3. The reset below also follows a value of 0 or less, which
        // selects nothing.
        if (value > 0)
            selectScreenSet(int(id - kLayoutFirstControl));
        control->setValueSilent(unsigned(channel), 0);
    }
}

// Takes over only entries that have changed. The order matters: the layouts are read before one is
// selected, and the mini view's positions before that view is switched on.
void FrameWindow::onSettingsChanged(IAppBase* app, const Settings& oldSettings, const Settings& newSettings)
{
    FrameWindowBase::onSettingsChanged(app, oldSettings, newSettings);
    Value value;
    for (int i = 0; i < kScreenSets; ++i)
        if (newSettings.getModifiedEntry(screenSetKey(i), value))
        {
            std::vector<String> entries;
            value.getStringArray(entries);
            // An empty list is a layout never stored; a short one is damaged.
            if (!screenSetFromList(entries, m_screenSets[size_t(i)]) && !entries.empty())
            {
                String text;
                text.format(L"Main window: layout %d in the settings has too few entries and is left as it was.", i + 1);
                Log::log(Log::eWarning, text);
            }
        }
    if (newSettings.getModifiedEntry(String(kKeySelected), value))
    {
        int selected = value.getInt();
        // A selection outside 0 to 9 falls back to the first layout instead of being moved to the
        // nearest one.
        if (selected < 0 || selected > 9)
            selected = 0;
        selectScreenSet(selected);
    }
    static const wchar_t* const kMiniKeys[] = {L"View.Window.Mini.X", L"View.Window.Mini.Y",
                                               L"View.Window.Mini.Restore.Pos.X", L"View.Window.Mini.Restore.Pos.Y",
                                               L"View.Window.Mini.Restore.Size.X", L"View.Window.Mini.Restore.Size.Y"};
    // Runs in step with the keys above: the entry at each place receives the value of the key at
    // the same place, so both lists must be changed together.
    int32_t* const members[] = {&m_miniPosition.x,        &m_miniPosition.y,     &m_miniRestorePosition.x,
                                &m_miniRestorePosition.y, &m_miniRestoreSize.x, &m_miniRestoreSize.y};
    for (size_t i = 0; i < 6; ++i)
        if (newSettings.getModifiedEntry(String(kMiniKeys[i]), value))
            *members[i] = value.getInt();
    // Comes last because entering the mini view moves the window to the position just read. The
    // false keeps setMiniView from replacing the restored values with the window's present ones.
    if (newSettings.getModifiedEntry(String(L"View.Window.Mini.Enabled"), value))
        setMiniView(value.getBool(), false);
}

// The counterpart of onSettingsChanged, using the same keys. The stored layouts are written, not
// the set on screen, so changes made to a locked layout are not saved.
void FrameWindow::onSettingsRetrieve(IAppBase* app, Settings& settings)
{
    FrameWindowBase::onSettingsRetrieve(app, settings);
    for (int i = 0; i < kScreenSets; ++i)
        settings.setEntry(screenSetKey(i), Value(screenSetToList(m_screenSets[size_t(i)])), true);
    settings.setEntry(String(kKeySelected), Value(m_iSelectedScreenSet), true);
    settings.setEntry(String(L"View.Window.Mini.X"), Value(int(m_miniPosition.x)), true);
    settings.setEntry(String(L"View.Window.Mini.Y"), Value(int(m_miniPosition.y)), true);
    settings.setEntry(String(L"View.Window.Mini.Restore.Pos.X"), Value(int(m_miniRestorePosition.x)), true);
    settings.setEntry(String(L"View.Window.Mini.Restore.Pos.Y"), Value(int(m_miniRestorePosition.y)), true);
    settings.setEntry(String(L"View.Window.Mini.Restore.Size.X"), Value(int(m_miniRestoreSize.x)), true);
    settings.setEntry(String(L"View.Window.Mini.Restore.Size.Y"), Value(int(m_miniRestoreSize.y)), true);
    settings.setEntry(String(L"View.Window.Mini.Enabled"), Value(m_bMiniView), true);
}

} // namespace Base::GUI::MainWindow
