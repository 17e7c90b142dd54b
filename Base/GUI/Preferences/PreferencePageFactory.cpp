// Which class serves which page id. Ids no class serves get the blank page.
#include "Base/GUI/Preferences/Appearance/PreferenceDialogPageAppearance.h"
#include "Base/GUI/Preferences/Audio/PreferenceDialogPageAudioSetup.h"
#include "Base/GUI/Preferences/Audio/PreferenceDialogPageRouting.h"
#include "Base/GUI/Preferences/Broadcast/PreferenceDialogPageBroadcast.h"
#include "Base/GUI/Preferences/Browser/PreferenceDialogPageBrowser.h"
#include "Base/GUI/Preferences/Data/PreferenceDialogPageBrowserLocation.h"
#include "Base/GUI/Preferences/Data/PreferenceDialogPageRecording.h"
#include "Base/GUI/Preferences/Deck/PreferenceDialogPageDeck.h"
#include "Base/GUI/Preferences/Input/PreferenceDialogPageInputAssignKeys.h"
#include "Base/GUI/Preferences/Input/PreferenceDialogPageInputAssignMidi.h"
#include "Base/GUI/Preferences/PreferenceDialogPageConsistencyCheck.h"
#include "Base/GUI/Preferences/PreferencesDialog.h"
#include "Base/GUI/Preferences/Sync/PreferenceDialogPageMidiPorts.h"
#include "Base/GUI/Preferences/Sync/PreferenceDialogPageSyncOSC.h"

namespace Base::GUI::Preferences
{

// Builds a new page on each call and keeps no record of it. The caller takes ownership: getForm
// stores the pointer in m_pages, which spares a second call for the same id, and destroy later
// deletes the page. The page is only constructed here; getForm still has to give it the resource
// manager and call create. The result is never null, since unserved ids fall to the default case,
// and getForm relies on that when it uses the pointer unchecked.
PreferenceDialogPageBase* PreferencesDialog::createFormRuntimeClass(int pageID)
{
    // The application pointer goes to the pages as it is, even when null, so a page has to check
    // it before use, as portNames does for the MIDI pages.
    IAppBase* app = m_pApp;
    // The id picks the class here, and getForm passes the same number to create as the resource
    // id. For a tree entry ending in ":5049;" the parser reads 5049, this switch makes a
    // PreferenceDialogPageSyncMIDI, and its create is called with 5049. The cases are not in
    // numeric order (5058 stands before 5049), so search for an id before adding one; a duplicate
    // label does not compile.
    switch (pageID)
    {
    case 5002:
        return new PreferenceDialogPageViewDialogs(app);
    case 5007:
        // One class serves 5007, 5020 and 5043; only the static member passed as second argument
        // tells the three pages apart.
        return new PreferenceDialogPageBrowserLocation2(app, PreferenceDialogPageBrowserLocation2::s_ITunes);
    case 5020:
        return new PreferenceDialogPageBrowserLocation2(app, PreferenceDialogPageBrowserLocation2::s_Trackstore);
    case 5000:
        return new PreferenceDialogPageAudioSetup(app);
    case 5004:
        return new PreferenceDialogPageAudioHardware(app);
    case 5052:
        return new PreferenceDialogPageRoutingTabForm(app);
    case 5057:
        return new PreferenceDialogPageRoutingInput(app);
    case 5024:
        // Shares its class with 5058 and differs only in the second argument, so a change to that
        // class touches both pages.
        return new PreferenceDialogPageConsistencyCheck(app, PreferenceDialogPageConsistencyCheck::s_HideTrackstore);
    case 5033:
        return new PreferenceDialogPageSoundTimeStretch(app);
    case 5035:
        return new PreferenceDialogPageViewFont(app);
    case 5037:
        return new PreferenceDialogPageBrowserID3(app);
    case 5038:
        return new PreferenceDialogPageInputInterfaces(app);
    case 5039:
        return new PreferenceDialogPageBrowser(app);
    case 5040:
        return new PreferenceDialogPageInputAssignMidi(app);
    case 5041:
        return new PreferenceDialogPageBrowserLocation1(app);
    case 5042:
        return new PreferenceDialogPageInputAssignKeys(app);
    case 5043:
        return new PreferenceDialogPageBrowserLocation2(app, PreferenceDialogPageBrowserLocation2::s_Recordings);
    case 5044:
        return new PreferenceDialogPageBrowserLocation3(app);
    case 5045:
        return new PreferenceDialogPageBroadcastProxy(app);
    case 5046:
        return new PreferenceDialogPageBroadcastIcecastServer(app);
    case 5047:
        return new PreferenceDialogPageBroadcastIcecastMetadata(app);
    case 5048:
        return new PreferenceDialogPageSyncOSC(app);
    case 5058:
        return new PreferenceDialogPageConsistencyCheck(app, PreferenceDialogPageConsistencyCheck::s_ConsistencyCheck);
    case 5049:
        return new PreferenceDialogPageSyncMIDI(app);
    case 5053:
        return new PreferenceDialogPageWaveDisplay(app);
    case 5054:
        return new PreferenceDialogPageMisc(app);
    case 5055:
        return new PreferenceDialogPageFileInfo(app);
    case 5056:
        return new PreferenceDialogPageRecording(app);
    case 5059:
        return new PreferenceDialogPageLoadingSecurity(app);
    case 5060:
        return new PreferenceDialogPageLoadingReset(app);
    case 5061:
        return new PreferenceDialogPageLoadingAdvanced(app);
    case 5062:
        return new PreferenceDialogPageTransportSynchronize(app);
    case 5063:
        return new PreferenceDialogPageTransportLoops(app);
    case 5064:
        return new PreferenceDialogPageAutoLoop(app);
    case 5065:
        return new PreferenceDialogPageTransportTL(app);
    case 5066:
        return new PreferenceDialogPageSoundMixer(app);
    case 5070:
        // Built without the application pointer, like the blank page below; the other pages all
        // receive it.
        return new PreferenceDialogPageBackgroundThread();
    case 5071:
        return new PreferenceDialogPageRecordingSource(app);
    case 5082:
        return new PreferenceDialogPageUltraControl(app);
    case 5085:
        return new PreferenceDialogPageWaveDisplay2(app);
    case 5087:
        return new PreferenceDialogPageMiniPlayer(app);
    case 5088:
        return new PreferenceDialogPageBrowserFiletypes(app);
    case 5089:
        return new PreferenceDialogPageSoundTimeStretchEnable(app);
    case 5092:
        return new PreferenceDialogPageTooltips(app);
    case 5094:
        return new PreferenceDialogPageViewLanguage(app);
    case 5095:
        return new PreferenceDialogPageBPMRange(app);
    case 5096:
        return new PreferenceDialogPageTransportCache(app);
    case 5097:
        return new PreferenceDialogPageInplaceEdit(app);
    case 5098:
        return new PreferenceDialogPageDisqoraList(app);
    case 5099:
        return new PreferenceDialogPageTransportPitch(app);
    case 5100:
        return new PreferenceDialogPageTransportPitchFine(app);
    case 5101:
        return new PreferenceDialogPageWaveDisplay3(app);
    case 5102:
        return new PreferenceDialogPageWaveDisplay4(app);
    default:
        // An unserved id gets a blank page of its own, cached and deleted like the others and
        // separate from the member m_blankPage. An id such as 6000 therefore still counts as a
        // page of its leaf, which keeps the icon of a leaf with pages.
        return new PreferenceDialogPageBlank();
    }
}

} // namespace Base::GUI::Preferences
