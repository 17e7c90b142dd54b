// A page of one switch bound to one bool key, named by a trait (two pages use it).
#pragma once

#include "Base/GUI/Preferences/PreferenceDialogPage.h"

namespace Base::GUI::Preferences
{

class PreferenceDialogPageConsistencyCheck : public PreferenceDialogPage
{
public:
    struct PreferenceButtonTrait
    {
        uint32_t m_uControlID;
        const char* m_szKey;
    };
    static const PreferenceButtonTrait s_HideTrackstore;
    static const PreferenceButtonTrait s_ConsistencyCheck;

    PreferenceDialogPageConsistencyCheck(IAppBase* app, const PreferenceButtonTrait& trait)
        : PreferenceDialogPage(app), m_trait(trait)
    {
    }

    bool create(uint32_t formID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

private:
    const PreferenceButtonTrait& m_trait;
};

} // namespace Base::GUI::Preferences
