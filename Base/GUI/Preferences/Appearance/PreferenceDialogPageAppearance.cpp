/*
 * Ties the controls of the appearance pages to stored settings. The table pages supply bindings of
 * control IDs to keys, which they hand to PreferenceDialogPageTable. The menu pages and the
 * information-field page do it in code: create fills the button menus, onUpdateControls turns the
 * stored value into a button text, and onControlEvent writes the value of the picked entry and
 * refreshes the text from what is then stored. A menu entry is found again by its position, so
 * menus must be filled in table order.
 */
#include "Base/GUI/Preferences/Appearance/PreferenceDialogPageAppearance.h"

#include "Base/GUI/MessageBox/DialogManager.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"

namespace Base::GUI::Preferences
{

const PageBindings PreferenceDialogPageWaveDisplay::s_Bindings{
    {{3, "Wavedisplay.Highlight.Beatmarkers"}, {4, "Wavedisplay.ShowMinuteMarkers"}}, {}, {}, {}};
// Each inner pair is a switch and the value it stands for. The values do not follow the switch
// IDs: among the channels, switch 32 stands for 1 and switch 31 for 2.
const PageBindings PreferenceDialogPageWaveDisplay2::s_Bindings{
    {}, {{"Wavedisplay.Channels", {{30, 0}, {32, 1}, {31, 2}}}, {"Wavedisplay.Colors", {{35, 0}, {36, 1}, {37, 2}}}}, {}, {}};
const PageBindings PreferenceDialogPageWaveDisplay3::s_Bindings{{}, {}, {{"Wavedisplay.WarningClock", 1, 28, false}}, {}};
const PageBindings PreferenceDialogPageWaveDisplay4::s_Bindings{{}, {{"Wavedisplay.Stripeview", {{33, 1}, {34, 0}}}}, {}, {}};
const PageBindings PreferenceDialogPageMisc::s_Bindings{
    {{3, "Misc.Fullscreen.OnStartup"}}, {{"Misc.Fullscreen.Mode", {{31, 1}, {32, 255}}}}, {}, {}};
const PageBindings PreferenceDialogPageUltraControl::s_Bindings{{{3, "UltraControl.ShowValue"}}, {}, {}, {}};
const PageBindings PreferenceDialogPageMiniPlayer::s_Bindings{{{2, "View.MiniPlayer.AlwaysOnTop"}}, {}, {}, {}};
const PageBindings PreferenceDialogPageTooltips::s_Bindings{{{3, "View.FloatingTooltips"}}, {}, {}, {}};

// The number is what is stored under the key. A stored 13 matches no entry, so the page falls back
// to index 1, Medium.
const std::array<PreferenceDialogPageMenu::Entry, 4> PreferenceDialogPageViewFont::s_FontInfo = {
    {{"Small", 10}, {"Medium", 11}, {"Large", 12}, {"Huge", 14}}};
const std::array<PreferenceDialogPageMenu::Entry, 1> PreferenceDialogPageViewLanguage::s_pszLanguageName = {{{"English", 0}}};

// A field's setting stores the position in this array, 9 for Key, so inserting or reordering names
// changes what saved settings mean. New names belong at the end.
const std::array<const char*, 15> PreferenceDialogPageFileInfo::s_FileInfoName = {
    "Off",   "[mm:ss]", "[mm:ss.hh]", "[-mm:ss]", "[-mm:ss.hh]", "Total Time", "Bitrate",     "Genre",
    "Tempo", "Key",     "BPM",        "Beats",    "Gain",        "Track BPM",  "Beats to cue"};
const std::array<std::pair<uint32_t, const char*>, 6> PreferenceDialogPageFileInfo::s_Fields = {{
    {18, "Fileinfo.Top.Left"},
    {19, "Fileinfo.Top.Mid"},
    {20, "Fileinfo.Top.Right"},
    {21, "Fileinfo.Bottom.Left"},
    {22, "Fileinfo.Bottom.Mid"},
    {23, "Fileinfo.Bottom.Right"},
}};

void PreferenceDialogPageWaveDisplay4::onUpdateControls()
{
    // A stored value of another kind than int also counts as not 1, so switch 34 lights.
    const ::Value stored = readKey("Wavedisplay.Stripeview");
    const bool one = stored.getKind() == ::Value::kInt && stored.getInt() == 1;
    setSwitchControlActive(33, one);
    setSwitchControlActive(34, !one);
}

bool PreferenceDialogPageMenu::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    if (auto* menu = control<QV::KGL::ButtonMenuControl>(kMenu))
    {
        menu->addEventListener(this);
        initButtonMenu(*menu);
        menu->m_menu.clear();
        // Added in table order, because onControlEvent uses the menu index to look up m_pEntries.
        for (size_t i = 0; i < m_uCount; ++i)
            menu->m_menu.addEntry(m_pEntries[i].text, nullptr, 0);
    }
    return true;
}

void PreferenceDialogPageMenu::onUpdateControls()
{
    const ::Value stored = readKey(m_szKey);
    // A stored 12 on the font page ends at index 2, Large. The loop runs on after a match, so the
    // last of several entries with the same value would be shown. The fallback must be below
    // m_uCount, as it indexes the table directly.
    size_t shown = m_uFallback;
    for (size_t i = 0; i < m_uCount; ++i)
        if (stored.getKind() == ::Value::kInt && m_pEntries[i].value == stored.getInt())
            shown = i;
    if (auto* menu = control<QV::KGL::ButtonMenuControl>(kMenu))
        menu->setText(m_pEntries[shown].text);
}

bool PreferenceDialogPageMenu::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    if (controlID != kMenu)
        return false;
    if (eventID != kEventValueChanged)
        return true;
    // An index past the table has no value to store, so the setting then stays as it is.
    if (auto* menu = control<QV::KGL::ButtonMenuControl>(kMenu); menu != nullptr && menu->getIndex() < m_uCount)
        writeKey(m_szKey, ::Value(m_pEntries[menu->getIndex()].value));
    onUpdateControls();
    return true;
}

bool PreferenceDialogPageFileInfo::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    for (const auto& [id, key] : s_Fields)
        initMenu(id);
    return true;
}

void PreferenceDialogPageFileInfo::initMenu(uint32_t controlID)
{
    auto* menu = control<QV::KGL::ButtonMenuControl>(controlID);
    if (menu == nullptr)
        return;
    menu->addEventListener(this);
    initButtonMenu(*menu);
    menu->m_menu.clear();
    for (const char* name : s_FileInfoName)
        menu->m_menu.addEntry(name, nullptr, 0);
}

void PreferenceDialogPageFileInfo::updateMenu(const char* key, uint32_t controlID)
{
    const int stored = readKey(key).getInt();
    // A negative or too large value shows entry 0, Off: with 15 names, 14 is the last position
    // accepted.
    const size_t shown = stored >= 0 && size_t(stored) < s_FileInfoName.size() ? size_t(stored) : 0;
    if (auto* menu = control<QV::KGL::ButtonMenuControl>(controlID))
        menu->setText(s_FileInfoName[shown]);
}

void PreferenceDialogPageFileInfo::receiveClick(const char* key, uint32_t controlID)
{
    if (auto* menu = control<QV::KGL::ButtonMenuControl>(controlID))
        writeKey(key, ::Value(int(menu->getIndex())));
    // Read back from the setting, so the button shows what is stored.
    updateMenu(key, controlID);
}

void PreferenceDialogPageFileInfo::onUpdateControls()
{
    for (const auto& [id, key] : s_Fields)
        updateMenu(key, id);
}

bool PreferenceDialogPageFileInfo::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    if (eventID != kEventValueChanged)
        return false;
    for (const auto& [id, key] : s_Fields)
        if (id == controlID)
        {
            receiveClick(key, id);
            return true;
        }
    return false;
}

bool PreferenceDialogPageViewDialogs::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    listenTo({kResetButton});
    return true;
}

bool PreferenceDialogPageViewDialogs::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    if (controlID != kResetButton)
        return false;
    // At once, outside the settings copy: Cancel does not bring the answers back.
    if (eventID == kEventValueChanged)
        MessageBox::DialogManager::reset();
    return true;
}

} // namespace Base::GUI::Preferences
