#include "Base/GUI/Panels/DetailFormEffect.h"

#include "Base/GUI/Panels/DetailsForm.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"

namespace Base::GUI::Panels
{

namespace
{
constexpr int kDetailsKnobSection = 10;
} // namespace

DetailFormBase* DetailFormEffectDeck::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormEffectDeck>(app, area, kFormID);
}

void DetailFormEffectDeck::reloadForm()
{
    setFXSelectPrefix(String(L"Channel "));
    // The base's deck-mode change comes before the effect form is bound and is ignored.
    DetailFormBase::reloadForm();
    reloadFXForm(m_app, getDeckMode() - 1, kDetailsKnobSection);
    m_bLoaded = true;
    updateAll();
}

void DetailFormEffectDeck::onDeckModeChange(EDeckMode, EDeckMode newMode)
{
    if (!m_bLoaded)
        return;
    setDeck(newMode - 1);
    // Show the new deck's effect now, not at its next change.
    updateAll();
}

DetailFormBase* DetailFormEffectMaster::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormEffectMaster>(app, area, kFormID);
}

void DetailFormEffectMaster::reloadForm()
{
    setFXSelectPrefix(String(L"Master "));
    DetailFormBase::reloadForm();
    for (uint32_t id : {2u, 3u})
        if (auto* monitor = dynamic_cast<QV::KGL::LevelMonitorControl*>(getControl(id)))
            monitor->setPictureID(kMonitorPicture);
    // The master effect belongs to no deck.
    setControlEnable(kDeckSelector, false);
    if (QV::KGL::Control* selector = getControl(kDeckSelector))
        selector->setVisible(false);
    if (QV::KGL::Control* label = getControl(kDeckLabel))
        label->setVisible(false);
    reloadFXForm(m_app, 0, kDetailsKnobSection);
    updateAll();
}

} // namespace Base::GUI::Panels
