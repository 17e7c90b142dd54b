// The appearance pages: the decks' information fields, the waveform displays, full-screen mode,
// value display on sliders, font size, floating tooltips, the mini player, the language, and the
// reset of hidden messages (which acts at once).
#pragma once

#include "Base/GUI/Preferences/PreferenceDialogPageTable.h"

#include <array>
#include <utility>

namespace Base::GUI::Preferences
{

DISQORA_TABLE_PAGE(PreferenceDialogPageWaveDisplay);
DISQORA_TABLE_PAGE(PreferenceDialogPageWaveDisplay2);
DISQORA_TABLE_PAGE(PreferenceDialogPageWaveDisplay3);
DISQORA_TABLE_PAGE(PreferenceDialogPageMisc);
DISQORA_TABLE_PAGE(PreferenceDialogPageUltraControl);
DISQORA_TABLE_PAGE(PreferenceDialogPageMiniPlayer);
DISQORA_TABLE_PAGE(PreferenceDialogPageTooltips);

// Switch 33 stands for 1 and switch 34 for every other value, so one of them is always on.
class PreferenceDialogPageWaveDisplay4 : public PreferenceDialogPageTable
{
public:
    static const PageBindings s_Bindings;
    explicit PreferenceDialogPageWaveDisplay4(IAppBase* app) : PreferenceDialogPageTable(app, s_Bindings) {}
    void onUpdateControls() override;
};

// A page of one button menu over an int key: the entries' texts, and the value each stands for.
class PreferenceDialogPageMenu : public PreferenceDialogPage
{
public:
    static constexpr uint32_t kMenu = 18;
    struct Entry
    {
        const char* text;
        int value;
    };
    PreferenceDialogPageMenu(IAppBase* app, const char* key, const Entry* entries, size_t count, size_t fallback)
        : PreferenceDialogPage(app), m_szKey(key), m_pEntries(entries), m_uCount(count), m_uFallback(fallback)
    {
    }
    bool create(uint32_t resourceID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

private:
    const char* m_szKey;
    const Entry* m_pEntries;
    size_t m_uCount;
    // The entry shown for a stored value no entry stands for.
    size_t m_uFallback;
};

class PreferenceDialogPageViewFont : public PreferenceDialogPageMenu
{
public:
    static const std::array<Entry, 4> s_FontInfo;
    explicit PreferenceDialogPageViewFont(IAppBase* app)
        : PreferenceDialogPageMenu(app, "View.FontSize", s_FontInfo.data(), s_FontInfo.size(), 1)
    {
    }
};

class PreferenceDialogPageViewLanguage : public PreferenceDialogPageMenu
{
public:
    static const std::array<Entry, 1> s_pszLanguageName;
    explicit PreferenceDialogPageViewLanguage(IAppBase* app)
        : PreferenceDialogPageMenu(app, "View.Language", s_pszLanguageName.data(), s_pszLanguageName.size(), 0)
    {
    }
};

class PreferenceDialogPageFileInfo : public PreferenceDialogPage
{
public:
    static const std::array<const char*, 15> s_FileInfoName;
    // The six fields' menus and keys.
    static const std::array<std::pair<uint32_t, const char*>, 6> s_Fields;

    using PreferenceDialogPage::PreferenceDialogPage;
    bool create(uint32_t resourceID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void initMenu(uint32_t controlID);
    void updateMenu(const char* key, uint32_t controlID);
    void receiveClick(const char* key, uint32_t controlID);
};

class PreferenceDialogPageViewDialogs : public PreferenceDialogPage
{
public:
    static constexpr uint32_t kResetButton = 46;
    using PreferenceDialogPage::PreferenceDialogPage;
    bool create(uint32_t resourceID) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
};

} // namespace Base::GUI::Preferences
