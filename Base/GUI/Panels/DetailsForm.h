// The details area: four pages, each an ordered row of panels the user picks by name, led by the
// page selector and framed by the edge forms. Panels are made through the factory table, moved and
// closed from their own menus (a closed panel is deleted only once its menu handler has returned),
// stored in "Details.Page.N" with their deck modes in "Details.Page.N.Attr", and the page is
// chosen by the selector or the six page controls. Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"
#include "Base/GUI/Panels/DetailsFormSink.h"
#include "Base/GUI/Panels/SinkSet.h"
#include "Base/GUI/Panels/TooltipFormBase.h"
#include "app/api/IAppBaseSink.h"
#include "controls/ControlSink.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"
#include "uia/src/AsyncEventTarget.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace QV::KGL
{
class MultiSubFormControl;
}

namespace Base::GUI::Panels
{

class DetailFormView;

class DetailsForm : public QV::UIA::AsyncEventTarget<TooltipFormBase>,
                    public QV::KGL::ControlListener,
                    public DetailFormBaseSink,
                    public IAppBaseSink,
                    public ControlSink
{
public:
    using Factory = DetailFormBase* (*)(IAppBase*, DetailsForm*);
    static constexpr int kPages = 4;
    static constexpr uint32_t kPanelRow = 1;
    // The mark at the right edge that says the shown page holds more than the area shows.
    static constexpr uint32_t kOverflowMark = 2;
    static constexpr uint32_t kAddMenuID = 5555;
    static constexpr uint32_t kEventDeletePending = 1000001;
    static constexpr unsigned kPageFirst = 4176; // "Page #1" to "Page #4"
    static constexpr unsigned kNextPage = 4180;
    static constexpr unsigned kPreviousPage = 4181;
    static constexpr int kEdgeLeading = 1;
    static constexpr int kEdgeTrailing = 2;

    explicit DetailsForm(IAppBase* app);
    ~DetailsForm() override;

    void reloadForm();
    bool addFormFactory(const String& name, Factory factory);
    Factory getFormFactoryByName(const String& name) const;
    DetailFormBase* createFormByName(const String& name);
    void addFormsToPopupMenu(QV::KGL::PopupMenu& menu) const;

    bool addFormToPage(int page, DetailFormBase* panel, DetailFormBase* before);
    DetailFormBase* addFormToPage(int page, const String& name, DetailFormBase* before);
    bool removeFormFromPage(int page, DetailFormBase* panel);
    bool moveFormInPage(int page, DetailFormBase* panel, bool towardFront, bool allTheWay);
    void selectPage(int page);
    void updateCurrPage();
    void update(bool force);
    void updateGrowingSpeparators();
    void relayout();
    void removeAllForms();

    void addCallbackSink(DetailsFormSink* sink) { m_sinks.add(sink); }
    void removeCallbackSink(DetailsFormSink* sink) { m_sinks.remove(sink); }

    void onDetailFormClose(DetailFormBase* panel) override;
    void onDetailFormMove(DetailFormBase* panel, bool towardFront) override;
    void onDetailFormMakeFirst(DetailFormBase* panel) override;
    void onDetailFormMakeLast(DetailFormBase* panel) override;
    void onSettingsChanged(IAppBase* app, const Settings& oldSettings, const Settings& newSettings) override;
    void onSettingsRetrieve(IAppBase* app, Settings& settings) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onControlValueChanged(Control* control, int channel) override;
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    void onLayoutControls(QV::GP::Point oldSize) override;

    int getCurrentPage() const { return m_currentPage; }
    const std::vector<DetailFormBase*>& getPage(int page) const { return m_pages[size_t(page)]; }
    QV::KGL::MultiSubFormControl* getPanelRow() const { return m_panelRow; }
    QV::KGL::PopupMenu& getAddPanelMenu() { return m_addMenu; }
    DetailFormView* getPageSelector() const { return m_pageSelector.get(); }
    size_t getPendingDeletions() const { return m_pending.size(); }

    // Bit 1 the leading edge form, bit 2 the trailing one; the main window writes it.
    int m_edgeMask = kEdgeLeading | kEdgeTrailing;

private:
    static bool validPage(int page) { return unsigned(page) < unsigned(kPages); }
    // The width the page's row takes: its panels (a growing separator at its least), the page
    // selector and the edge forms.
    int pageWidth(int page);
    void showOverflow();
    void queueForDeletion(DetailFormBase* panel);
    void deletePending();
    std::unique_ptr<DetailFormBase> makeEdgeForm(uint32_t resourceID);

    IAppBase* m_app;
    std::unique_ptr<DetailFormView> m_pageSelector;
    std::unique_ptr<DetailFormBase> m_leadingEdge;
    std::unique_ptr<DetailFormBase> m_trailingEdge;
    std::map<String, Factory> m_factories;
    QV::KGL::MultiSubFormControl* m_panelRow = nullptr;
    std::array<std::vector<DetailFormBase*>, kPages> m_pages;
    std::vector<DetailFormBase*> m_pending;
    QV::KGL::PopupMenu m_addMenu;
    int m_currentPage = 0;
    bool m_bAppSink = false;
    SinkSet<DetailsFormSink> m_sinks;
};

// The factory steps of a panel class built from its form resource: null when the skin lacks it.
template <class Panel> DetailFormBase* makePanel(IAppBase* app, DetailsForm* area, uint32_t resourceID)
{
    auto panel = std::make_unique<Panel>(app, area);
    if (area != nullptr)
        panel->setResourceManager(area->getResourceManager());
    if (!panel->QV::KGL::Form::create(resourceID))
        return nullptr;
    panel->reloadForm();
    return panel.release();
}

} // namespace Base::GUI::Panels
