// "Cue Edit": one cue point of the panel's deck, the floating one or the stored one that "Lock
// Cue Point" holds, with its name to edit, its type to choose and a list of the stored ones to
// jump to, and the deck's cue transport (cue/play, cue/pause, previous, next, set, lock).
// Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"
#include "engine/deck/AudioDeckBase.h"

namespace Base::GUI::Panels
{

class DetailFormCueEdit : public DetailFormBase
{
public:
    using CuePoint = engine::deck::AudioDeckBase::CuePoint;
    static constexpr uint32_t kFormID = 40;
    static constexpr uint32_t kName = 4;
    static constexpr uint32_t kType = 5;
    static constexpr uint32_t kPrevious = 31;
    static constexpr uint32_t kCuePause = 36;
    static constexpr uint32_t kNext = 37;
    static constexpr uint32_t kLock = 38;
    static constexpr uint32_t kTypeButton = 41;
    static constexpr uint32_t kCuePlay = 42;
    static constexpr uint32_t kSet = 43;
    static constexpr uint32_t kListButton = 44;
    static constexpr uint32_t kTypeMenuID = 5555;
    static constexpr uint32_t kListMenuID = 5556;
    static constexpr unsigned kDeckCueSet = 201;
    static constexpr unsigned kDeckCueNext = 2192;
    static constexpr unsigned kDeckCuePrev = 2193;
    static constexpr unsigned kDeckCuePause = 2304;
    static constexpr unsigned kDeckCuePlay = 2305;
    static constexpr unsigned kSelectCuePoint = 2307;
    static constexpr unsigned kLockCuePoint = 2308;
    static constexpr unsigned kJumpToSelected = 2312;
    static constexpr unsigned kDeckCuePlayInstant = 2314;

    struct CueType
    {
        const char* text;
        int type;
    };
    static const CueType s_types[6];

    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    using DetailFormBase::DetailFormBase;
    ~DetailFormCueEdit() override;

    void onDeckModeChange(EDeckMode oldMode, EDeckMode newMode) override;
    void onDeckFocusChange(int oldDeck, int newDeck) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    String getPanelName() override { return String(L"Cue Edit"); }
    void reloadForm() override;
    void update(bool force) override;

    // Which cue point the panel shows: true for a stored one (index its slot), false for the
    // floating one (index -1). False with a reset cue point when the deck is not there.
    bool getCurrentStoredCuePoint(int& index, CuePoint& cuePoint);
    static void getCueLabel(int index, const CuePoint& cuePoint, std::string& name, std::string& type);
    void updateCueInfo();
    void updateCuePointList();
    void changeCueName(const std::string& text);
    void changeCueType(int type);
    QV::KGL::PopupMenu& getTypeMenu() { return m_typeMenu; }
    QV::KGL::PopupMenu& getListMenu() { return m_listMenu; }

private:
    void popupBelow(QV::KGL::PopupMenu& menu, uint32_t anchor);
    mapping::ControlAccessorManagerGUI m_accessors;
    QV::KGL::PopupMenu m_listMenu;
    QV::KGL::PopupMenu m_typeMenu;
    int m_lastIndex = 0;
};

} // namespace Base::GUI::Panels
