// The list page's button bar beside the tree: Analyze, Edit and Delete, each bound to the browser
// command of that name, so that a press acts exactly as a controller's would. The buttons are
// enabled by the selection and the kind of list shown: nothing selected disables all three, a
// list that is not editable disables Edit, a read-only list Delete. The bar listens to its list
// control and the control's list only while it is shown. User-interface thread; selection
// notices from other threads only mark the bar for the next update.
#pragma once

#include "Base/GUI/Browser/BrowserComponentBase.h"
#include "Base/GUI/Browser/DisqoraListControlSink.h"
#include "collection/ContentListSink.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "mapping/ControlAccessorManagerGUI.h"

#include <atomic>

namespace Base::GUI::Browser
{

class DisqoraListControl;

class BrowserControlsList : public BrowserComponentBase,
                            public QV::KGL::ControlListener,
                            public DisqoraListControlSink,
                            public ContentListSink
{
public:
    static constexpr uint32_t kAnalyze = 7;
    static constexpr uint32_t kEdit = 8;
    static constexpr uint32_t kDelete = 9;

    explicit BrowserControlsList(IAppBase* app);
    ~BrowserControlsList() override;

    void onReloadForm() override;
    void onUpdate(bool force) override;
    void onActivate(bool active) override;
    bool onControlEvent(uint32_t, uint32_t, QV::KGL::ControlEventData*) override { return true; }

    void setAttachedListControl(DisqoraListControl* control);
    DisqoraListControl* getAttachedListControl() const { return m_pAttachedListControl; }
    bool isActive() const { return m_bActive; }
    void updateButtons();

    void onDisqoraListControlSetContentList(const SmartPtr<ContentList>& list) override;
    void onListSelect(const SmartPtr<ContentList>&, int, bool) override { m_bSelectionChanged = true; }
    // Additions change no button: a fill of many items is not walked item by item.
    void onListEntriesAdded(const SmartPtr<ContentList>&, int, int) override {}

private:
    void initializeSwitchAccessor(uint32_t controlID, unsigned appControlID);
    void setAttachedListControlInternal(DisqoraListControl* control, bool listen);
    void setContentList(const SmartPtr<ContentList>& list, bool listen);

    DisqoraListControl* m_pAttachedListControl = nullptr;
    SmartPtr<ContentList> m_pContentList;
    bool m_bActive = false;
    std::atomic<bool> m_bSelectionChanged{false};
    mapping::ControlAccessorManagerGUI m_guiAccessors;
};

} // namespace Base::GUI::Browser
