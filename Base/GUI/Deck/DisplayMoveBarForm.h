// A bar of six beat-jump buttons (by default 1/8, 1/4 and 1/2 beat backward and forward). No form
// of the main window embeds it at present. User-interface thread only.
#pragma once

#include "Base/GUI/Deck/DeckControls.h"
#include "Base/GUI/Panels/TooltipFormBase.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"

#include <array>

class IAppBase;

namespace Base::GUI::Deck
{

class DisplayMoveBarForm : public Panels::TooltipFormBase, public QV::KGL::ControlListener
{
public:
    static const uint32_t s_aSwitchIDs[6];

    void setData(IAppBase* app, unsigned deck);
    void reloadForm();
    void setMoveStepScale(int step);
    void onLayoutControls(QV::GP::Point oldSize) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    const std::array<int, 6>& getMoveSteps() const { return m_aiMoveSteps; }

private:
    IAppBase* m_pIApp = nullptr;
    DeckControls m_controls;
    std::array<int, 6> m_aiMoveSteps{};
    unsigned m_iDeck = 0;
};

} // namespace Base::GUI::Deck
