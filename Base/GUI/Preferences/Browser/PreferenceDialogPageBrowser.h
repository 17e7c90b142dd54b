// The loading and collection pages: loading protection, deck and mixer reset on load, automatic
// loading, the music-folder import at start-up, the collection's background jobs, the tag mode,
// cued tracks in the playlist cursor, the browser's BPM filter range, in-place editing, and the
// file kinds the application claims (which acts at once).
#pragma once

#include "Base/GUI/Preferences/PreferenceDialogPageTable.h"

#include <array>
#include <utility>

namespace Base::GUI::Preferences
{

DISQORA_TABLE_PAGE(PreferenceDialogPageLoadingSecurity);
DISQORA_TABLE_PAGE(PreferenceDialogPageLoadingReset);
DISQORA_TABLE_PAGE(PreferenceDialogPageLoadingAdvanced);
DISQORA_TABLE_PAGE(PreferenceDialogPageBrowser);
DISQORA_TABLE_PAGE(PreferenceDialogPageBrowserID3);
DISQORA_TABLE_PAGE(PreferenceDialogPageDisqoraList);
DISQORA_TABLE_PAGE(PreferenceDialogPageInplaceEdit);

// The one page built without the application.
class PreferenceDialogPageBackgroundThread : public PreferenceDialogPageTable
{
public:
    static const PageBindings s_Bindings;
    PreferenceDialogPageBackgroundThread() : PreferenceDialogPageTable(nullptr, s_Bindings) {}
};

// The browser's BPM filter: a range of at least one BPM within 40 to 250.
class PreferenceDialogPageBPMRange : public PreferenceDialogPage
{
public:
    enum : uint32_t
    {
        eMax = 28,
        eMin = 29,
    };
    static constexpr float kLowest = 40.0f;
    static constexpr float kHighest = 250.0f;

    using PreferenceDialogPage::PreferenceDialogPage;
    bool create(uint32_t resourceID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
};

class PreferenceDialogPageBrowserFiletypes : public PreferenceDialogPage
{
public:
    // Switch → file kind; switch 10 claims Ogg Vorbis and 11 WMA.
    static const std::array<std::pair<uint32_t, int>, 9> s_Switches;

    using PreferenceDialogPage::PreferenceDialogPage;
    bool create(uint32_t resourceID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
};

} // namespace Base::GUI::Preferences
