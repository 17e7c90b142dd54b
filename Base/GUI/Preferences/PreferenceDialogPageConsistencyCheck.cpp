/*
 * Ties one switch to one bool key, both named by the trait given at construction: create registers
 * the listener, onUpdateControls shows the key and onControlEvent stores a press.
 */
#include "Base/GUI/Preferences/PreferenceDialogPageConsistencyCheck.h"

namespace Base::GUI::Preferences
{

// The page keeps a reference to its trait, not a copy, so a trait must outlive the page; these
// static ones do.
const PreferenceDialogPageConsistencyCheck::PreferenceButtonTrait PreferenceDialogPageConsistencyCheck::s_HideTrackstore{
    2, "Browser.Trackstore.Hide"};
const PreferenceDialogPageConsistencyCheck::PreferenceButtonTrait PreferenceDialogPageConsistencyCheck::s_ConsistencyCheck{
    2, "Consistency.Check.Startup"};

bool PreferenceDialogPageConsistencyCheck::create(uint32_t formID)
{
    if (!PreferenceDialogPage::create(formID))
        return false;
    listenTo({m_trait.m_uControlID});
    return true;
}

void PreferenceDialogPageConsistencyCheck::onUpdateControls()
{
    updateBool(m_trait.m_szKey, m_trait.m_uControlID);
}

bool PreferenceDialogPageConsistencyCheck::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                          QV::KGL::ControlEventData*)
{
    if (controlID != m_trait.m_uControlID || eventID != kEventValueChanged)
        return false;
    receiveBool(m_trait.m_szKey, controlID);
    return true;
}

} // namespace Base::GUI::Preferences
