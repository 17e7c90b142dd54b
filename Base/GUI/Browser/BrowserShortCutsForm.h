// The favorites bar: ten slots (F1 to F10), each holding a category-tree path. A click selects the
// slot's node in the tree; the slot of the tree's selected node is lit; 21 mappable controls select
// a slot, step through them or add the list's selected tracks to one. The bar is the sub-form of
// class "Disqora.Browser.ShortCuts" in the browser panel. User-interface thread only.
//
// A slot whose node is missing (a playlist file that went, a folder not mounted) keeps its path:
// it shows as unavailable and is stored again with the settings, so it comes back with its node.
#pragma once

#include "Base/GUI/Panels/TooltipFormBase.h"
#include "app/api/BrowserShortCutsForm.h"
#include "controls/ControlSink.h"
#include "foundation/String.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "uia/src/DragDropData.h"
#include "uia/src/events/EventData.h"

#include <array>

class ControlManager;
class IAppBase;

namespace Base::GUI::Browser
{

class BrowserFormBase;

class BrowserShortCutsForm : public Panels::TooltipFormBase,
                             public ::BrowserShortCutsForm,
                             public QV::KGL::ControlListener,
                             public ControlSink
{
public:
    static constexpr const char* kClassID = "Disqora.Browser.ShortCuts";
    static constexpr int kSlots = 10;
    static const uint32_t s_aIconIDs[kSlots];
    static const uint32_t s_aAreaIDs[kSlots];
    static const uint32_t s_aLabelIDs[kSlots];
    static const uint32_t s_aSeparatorIDs[4];
    enum : unsigned
    {
        kCtrlSelectNextPrev = 3456,
        kCtrlSelectFirst = 3458,
        kCtrlAddFirst = 3468,
        kCtrlAddLast = 3477,
        kFlashPeriodMS = 100,
    };
    enum ESlotState
    {
        eSlotStateSelection = 0,
        eSlotStateOff = 1,
        eSlotStateOn = 2,
    };

    BrowserShortCutsForm();
    ~BrowserShortCutsForm() override;
    static QV::KGL::Form* createObject() { return new BrowserShortCutsForm(); }

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    void onLayoutControls(QV::GP::Point oldSize) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onControlValueChanged(Control* control, int channel) override;

    void setData(IAppBase* app, BrowserFormBase* owner);
    void reloadForm();
    void setSlot(int slot, const String& path);
    void getSlot(int slot, String& path) const;
    void selectSlot(int slot, bool selectInTree);
    void selectSlot(const String& path, bool selectInTree);
    void updateSelected();
    // Has the background thread read the playlists of the favorites into the list cache.
    void cacheShortcuts();
    int getSelectedShortcut() const { return m_nSelected; }
    int getHighlightedSlot() const { return m_nHighlighted; }
    void setSlotState(int slot, ESlotState state);
    void setHighlightedSlot(int slot);
    void flashSlot(int slot);
    void onFlash();
    int getSlotFromPoint(QV::GP::Point point) const;
    // Whether the slot's node is in the tree now.
    bool isSlotAvailable(int slot) const;
    // Drags over the bar: a tree node assigns a slot, tracks go to the slot's node.
    bool requestDragDrop(QV::UIA::DragDropRequestEventData* request);
    bool receiveDragDrop(QV::UIA::DragDropReceiveEventData* drop);
    // As if the list's selected tracks were dropped on the slot.
    void addSelectionToSlot(int slot) override;

    // The stored form of a tree path: ':' doubled, the separator 0x07 written as ':'.
    static String convertTreePathBeforeStorage(const String& path);
    static String convertTreePathAfterLoading(const String& path);

private:
    static int slotOfControl(uint32_t id, bool withArea);
    void setButtons();
    void showSlot(int slot);
    void clearHighlight();
    void selectInTree(const String& path);

    std::array<String, kSlots> m_aSlotPaths;
    int m_nSelected = -1;
    int m_nHighlighted = -2;
    int m_nFlashSlot = -1;
    int m_nFlashCount = 0;
    QV::UIA::HEventTimer m_hFlashTimer = nullptr;
    IAppBase* m_pApp = nullptr;
    BrowserFormBase* m_pOwner = nullptr;
    ControlManager* m_pControlManager = nullptr;
};

} // namespace Base::GUI::Browser
