#include "Base/GUI/Panels/PanelFactories.h"

#include "Base/GUI/Panels/DetailFormAudioRecorder.h"
#include "Base/GUI/Panels/DetailFormBPMEdit.h"
#include "Base/GUI/Panels/DetailFormChannel.h"
#include "Base/GUI/Panels/DetailFormClock.h"
#include "Base/GUI/Panels/DetailFormCueEdit.h"
#include "Base/GUI/Panels/DetailFormDecks.h"
#include "Base/GUI/Panels/DetailFormEffect.h"
#include "Base/GUI/Panels/DetailFormHotCues.h"
#include "Base/GUI/Panels/DetailFormKey.h"
#include "Base/GUI/Panels/DetailFormLoopPresets.h"
#include "Base/GUI/Panels/DetailFormLoopStep.h"
#include "Base/GUI/Panels/DetailFormMaster.h"
#include "Base/GUI/Panels/DetailFormMixRecorder.h"
#include "Base/GUI/Panels/DetailFormMode.h"
#include "Base/GUI/Panels/DetailFormMovePresets.h"
#include "Base/GUI/Panels/DetailFormSeparator.h"
#include "Base/GUI/Panels/DetailFormSysInfo.h"
#include "Base/GUI/Panels/DetailFormView.h"
#include "Base/GUI/Panels/DetailsForm.h"

namespace Base::GUI::Panels
{

void registerPanelFactories(DetailsForm& area)
{
    area.addFormFactory(String(L"View"), &DetailFormView::create);
    area.addFormFactory(String(L"Mode"), &DetailFormMode::create);
    area.addFormFactory(String(L"Decks"), &DetailFormDecks::create);
    area.addFormFactory(String(L"Cue Edit"), &DetailFormCueEdit::create);
    area.addFormFactory(String(L"Cue List"), &DetailFormHotCues::create);
    area.addFormFactory(String(L"BeatJump"), &DetailFormMovePresets::create);
    area.addFormFactory(String(L"BPM"), &DetailFormBPMEdit::create);
    area.addFormFactory(String(L"Channel"), &DetailFormChannel::create);
    area.addFormFactory(String(L"Master"), &DetailFormMaster::create);
    area.addFormFactory(String(L"Loop Set"), &DetailFormLoopPresets::create);
    area.addFormFactory(String(L"Loop Slct"), &DetailFormLoopManager::create);
    area.addFormFactory(String(L"Loop Move"), &DetailFormLoopMove::create);
    area.addFormFactory(String(L"Loop Start"), &DetailFormLoopStart::create);
    area.addFormFactory(String(L"Loop End"), &DetailFormLoopEnd::create);
    area.addFormFactory(String(L"Audio Recorder"), &DetailFormAudioRecorder::create);
    area.addFormFactory(String(L"Orvane Mix Recorder"), &DetailFormMixRecorder::create);
    area.addFormFactory(String(L"Clock"), &DetailFormClock::create);
    area.addFormFactory(String(L"Key"), &DetailFormKey::create);
    area.addFormFactory(String(L"Channel Effect"), &DetailFormEffectDeck::create);
    area.addFormFactory(String(L"Master Effect"), &DetailFormEffectMaster::create);
    area.addFormFactory(String(L"Booth"), &DetailFormBooth::create);
    area.addFormFactory(String(L"System Info"), &DetailFormSysInfo::create);
    area.getAddPanelMenu().addSeparator();
    area.addFormFactory(String(L"Separator"), &DetailFormSeparator::create);
    area.addFormFactory(String(L"Growing Separator"), &DetailFormResizeSeparator::create);
}

} // namespace Base::GUI::Panels
