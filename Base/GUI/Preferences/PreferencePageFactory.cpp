// Which class serves which page id. Ids no class serves get the blank page.
#include "Base/GUI/Preferences/Audio/PreferenceDialogPageAudioSetup.h"
#include "Base/GUI/Preferences/Audio/PreferenceDialogPageRouting.h"
#include "Base/GUI/Preferences/Broadcast/PreferenceDialogPageBroadcast.h"
#include "Base/GUI/Preferences/Input/PreferenceDialogPageInputAssignKeys.h"
#include "Base/GUI/Preferences/Input/PreferenceDialogPageInputAssignMidi.h"
#include "Base/GUI/Preferences/PreferenceDialogPageConsistencyCheck.h"
#include "Base/GUI/Preferences/PreferencesDialog.h"
#include "Base/GUI/Preferences/Sync/PreferenceDialogPageSyncOSC.h"

namespace Base::GUI::Preferences
{

PreferenceDialogPageBase* PreferencesDialog::createFormRuntimeClass(int pageID)
{
    IAppBase* app = m_pApp;
    switch (pageID)
    {
    case 5000:
        return new PreferenceDialogPageAudioSetup(app);
    case 5004:
        return new PreferenceDialogPageAudioHardware(app);
    case 5052:
        return new PreferenceDialogPageRoutingTabForm(app);
    case 5057:
        return new PreferenceDialogPageRoutingInput(app);
    case 5024:
        return new PreferenceDialogPageConsistencyCheck(app, PreferenceDialogPageConsistencyCheck::s_HideTrackstore);
    case 5040:
        return new PreferenceDialogPageInputAssignMidi(app);
    case 5042:
        return new PreferenceDialogPageInputAssignKeys(app);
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
    default:
        return new PreferenceDialogPageBlank();
    }
}

} // namespace Base::GUI::Preferences
