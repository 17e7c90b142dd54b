/*
 * Connects the loading and collection pages with what they change. Most of them consist only of a
 * binding table, which the shared table page works from. The BPM range page has its own code
 * because its two values depend on each other and are corrected after each edit. The file type
 * page leaves the settings out and asks the application directly, both to show a registration and
 * to change it.
 */
#include "Base/GUI/Preferences/Browser/PreferenceDialogPageBrowser.h"

#include "app/api/IAppBase.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"

#include <cmath>

namespace Base::GUI::Preferences
{

const PageBindings PreferenceDialogPageLoadingSecurity::s_Bindings{
    {{2, "Loading.Security.NoLoading"}, {3, "Loading.Security.StopDeck"}}, {}, {}, {}};
const PageBindings PreferenceDialogPageLoadingReset::s_Bindings{
    {{2, "Loading.Reset.Deck"}, {3, "Loading.Reset.Mixer"}}, {}, {}, {}};
const PageBindings PreferenceDialogPageLoadingAdvanced::s_Bindings{
    {{2, "Loading.Advanced.AutoLoad"}, {3, "Loading.Advanced.CueToMarker"}}, {}, {}, {}};
const PageBindings PreferenceDialogPageBrowser::s_Bindings{{{2, "Browser.ImportMusicFolderAtStartup"}}, {}, {}, {}};
const PageBindings PreferenceDialogPageBackgroundThread::s_Bindings{
    {{5, "BackgroundThread.DetermineTime"}, {3, "BackgroundThread.AutoAnalyze"}, {4, "BackgroundThread.AutoAnalyzeOnLoad"}},
    {},
    {},
    {}};
// One key with three choices, unlike the on/off tables around it: control 6 stands for 0, control
// 8 for 1 and control 10 for 2.
const PageBindings PreferenceDialogPageBrowserID3::s_Bindings{{}, {{"Browser.ID3Mode", {{6, 0}, {8, 1}, {10, 2}}}}, {}, {}};
const PageBindings PreferenceDialogPageDisqoraList::s_Bindings{{{2, "Browser.Disqora.List.IgnoreCued"}}, {}, {}, {}};
const PageBindings PreferenceDialogPageInplaceEdit::s_Bindings{{{2, "Browser.List.AllowInplaceEdit"}}, {}, {}, {}};

// The control IDs skip 6, so handlers search the pairs for an ID and do not use it as an index.
const std::array<std::pair<uint32_t, int>, 9> PreferenceDialogPageBrowserFiletypes::s_Switches = {{
    {2, eFileTypeQRB},
    {3, eFileTypeQRW},
    {4, eFileTypeWAV},
    {5, eFileTypeAIFF},
    {7, eFileTypeMP3},
    {8, eFileTypeM4A},
    {9, eFileTypeFLAC},
    {10, eFileTypeOGG},
    {11, eFileTypeWMA},
}};

bool PreferenceDialogPageBPMRange::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    // Both fields get the full range of 40 to 250; the distance between them is kept by
    // onUpdateControls.
    for (uint32_t id : {uint32_t(eMin), uint32_t(eMax)})
        if (auto* field = control<QV::KGL::ValueEditControl>(id))
        {
            field->setValueMin(QV::KGL::Value(kLowest));
            field->setValueMax(QV::KGL::Value(kHighest));
        }
    listenTo({eMin, eMax});
    return true;
}

// Shows the range and also repairs it, so showing the page can itself write the keys. The maximum
// wins: 130 and 120 become 119 and 120.
void PreferenceDialogPageBPMRange::onUpdateControls()
{
    updateFloat("Browser.BPMRange.Min", eMin);
    updateFloat("Browser.BPMRange.Max", eMax);
    // Whole BPM, halves to the even neighbour.
    const float lo = std::nearbyint(readKey("Browser.BPMRange.Min").getFloat());
    float hi = std::nearbyint(readKey("Browser.BPMRange.Max").getFloat());
    // Rounding serves this test only: 100.4 and 120.6 compare as 100 and 121, pass, and stay
    // stored unrounded.
    if (lo <= hi - 1.0f)
        return;
    float newLo = hi - 1.0f;
    // At the bottom there is no room below the maximum, so it moves up instead: a maximum of 40
    // would put the minimum at 39, and the pair becomes 40 and 41.
    if (newLo < kLowest)
    {
        newLo = kLowest;
        hi = kLowest + 1.0f;
    }
    writeKey("Browser.BPMRange.Min", ::Value(newLo));
    writeKey("Browser.BPMRange.Max", ::Value(hi));
    // Shows the corrected pair. The values just written are whole and exactly one apart, so the
    // second pass returns at the test.
    onUpdateControls();
}

bool PreferenceDialogPageBPMRange::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    if (eventID != kEventValueChanged || (controlID != eMin && controlID != eMax))
        return false;
    receiveFloat(controlID == eMin ? "Browser.BPMRange.Min" : "Browser.BPMRange.Max", controlID);
    onUpdateControls();
    return true;
}

bool PreferenceDialogPageBrowserFiletypes::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    for (const auto& [id, type] : s_Switches)
        listenTo({id});
    return true;
}

void PreferenceDialogPageBrowserFiletypes::onUpdateControls()
{
    // Read from the application on each refresh, as no settings key holds this state; without an
    // application all switches show off.
    for (const auto& [id, type] : s_Switches)
        setSwitchControlActive(id, m_pApp != nullptr && m_pApp->isFileTypeRegistered(EFileType(type)));
}

bool PreferenceDialogPageBrowserFiletypes::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                          QV::KGL::ControlEventData*)
{
    if (eventID != kEventValueChanged)
        return false;
    for (const auto& [id, type] : s_Switches)
        if (id == controlID)
        {
            // At once, outside the settings copy: Cancel does not undo it.
            if (auto* s = control<QV::KGL::SwitchControl>(id); s != nullptr && m_pApp != nullptr)
                m_pApp->registerFileType(EFileType(type), s->getIndex() != 0);
            return true;
        }
    return false;
}

} // namespace Base::GUI::Preferences
