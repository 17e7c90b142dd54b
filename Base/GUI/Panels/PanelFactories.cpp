/*
 * Fills the details area's factory table, pairing each panel name with the function that creates
 * that panel. The names are the keys of that table, so a changed name no longer matches one saved
 * under the old spelling.
 */
#include "Base/GUI/Panels/PanelFactories.h"

#include "Base/GUI/Panels/DetailFormAudioRecorder.h"
#include "Base/GUI/Panels/DetailFormChannel.h"
#include "Base/GUI/Panels/DetailFormKey.h"
#include "Base/GUI/Panels/DetailFormMixRecorder.h"
#include "Base/GUI/Panels/DetailFormMode.h"
#include "Base/GUI/Panels/DetailFormSeparator.h"
#include "Base/GUI/Panels/DetailFormView.h"
#include "Base/GUI/Panels/DetailsForm.h"

namespace Base::GUI::Panels
{

void registerPanelFactories(DetailsForm& area)
{
    area.addFormFactory(String(L"View"), &DetailFormView::create);
    area.addFormFactory(String(L"Mode"), &DetailFormMode::create);
    area.addFormFactory(String(L"Channel"), &DetailFormChannel::create);
    area.addFormFactory(String(L"Audio Recorder"), &DetailFormAudioRecorder::create);
    area.addFormFactory(String(L"Orvane Mix Recorder"), &DetailFormMixRecorder::create);
    area.addFormFactory(String(L"Key"), &DetailFormKey::create);
    // This goes straight into the menu between two registrations, so its place counts: six panel
    // kinds come before it and the two separator kinds after.
    area.getAddPanelMenu().addSeparator();
    area.addFormFactory(String(L"Separator"), &DetailFormSeparator::create);
    area.addFormFactory(String(L"Growing Separator"), &DetailFormResizeSeparator::create);
}

} // namespace Base::GUI::Panels
