// The application's one modeless preferences window: a tree of groups and leaves built from the
// settings store's tree string, a page area that shows the pages of the selected leaf one after
// another, and OK, Cancel and Apply. Every page edits the dialog's own settings copy, which the
// sinks fill when the window opens and put into effect on Apply; closing with unapplied changes
// asks first. In Terminal Mode nothing is stored: OK, Apply and the closing question's Yes are all
// refused with the same notice. Main thread only.
#pragma once

#include "Base/GUI/DialogBase/DisqoraModelessDialogBase.h"
#include "Base/GUI/Preferences/PreferenceDialogPageBlank.h"
#include "Base/GUI/Preferences/PreferencesDialogSink.h"
#include "controls/Settings.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Lists/TreeControl_KGL.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace QV::KGL
{
class MultiSubFormControl;
}

namespace Base::GUI::Preferences
{

class PreferencesDialog : public app::DisqoraModelessDialogBase, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 5031;
    // The pages' refresh while the window is open.
    static constexpr int kTimerMS = 100;
    enum : uint32_t
    {
        eTree = 2,
        eOkButton = 4,
        eCancelButton = 5,
        eApplyButton = 6,
        ePageArea = 8,
    };
    using Node = QV::KGL::TreeControl::Node;
    using PageList = std::vector<PreferenceDialogPageBase*>;

    explicit PreferencesDialog(IAppBase* app);
    ~PreferencesDialog() override;

    // Any time; a sink added while the sinks are being told takes part from the next time on.
    void addCallbackSink(PreferencesDialogSink* sink);
    void removeCallbackSink(PreferencesDialogSink* sink);

    bool create(const app::DisqoraDialogBaseStatic::CreateData& data) override;
    bool destroy() override;
    bool show(bool visible, bool quiet) override;
    void apply() override;
    bool onOk() override;
    bool onCancel() override;
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    // Selects the node that shows this page and shows it; a page no node shows clears the
    // selection and shows the blank page.
    void selectTreeNode(unsigned int pageID);
    void onSelectTreeNode(Node* node);
    void setData();
    // The page of that id, built on first use.
    PreferenceDialogPageBase* getForm(int pageID);
    // A new page of the class that serves the id; a blank page for an id nobody serves.
    PreferenceDialogPageBase* createFormRuntimeClass(int pageID);

    // The tree-string parser: builds nodes under parent and the pages they name.
    bool generateTreeEntriesRecursive(const String& tree, QV::KGL::TreeControl& control, int& position, int depth,
                                      Node& parent);
    static bool getNumber(const String& tree, int& position, int& value);

    // For the program and its tests.
    QV::KGL::Form& getMainForm() { return m_mainForm; }
    QV::KGL::TreeControl* getTree() const { return m_pTree; }
    const PageList& getDisplayedPages() const { return m_displayedPages; }
    const std::map<int, PreferenceDialogPageBase*>& getPages() const { return m_pages; }
    const PageList* pagesOf(Node* node) const;
    Settings& getSettingsCopy() { return m_settings; }
    PreferenceDialogPageBase& getBlankPage() { return m_blankPage; }

private:
    template <class F> void notifySinks(F&& call);
    // False in Terminal Mode, after telling the user that nothing is stored.
    bool mayStore();
    void applyCopy();
    void setUpTree();

    IAppBase* m_pApp;
    QV::KGL::Form m_mainForm;
    PreferenceDialogPageBlank m_blankPage;
    QV::KGL::TreeControl* m_pTree = nullptr;
    QV::KGL::MultiSubFormControl* m_pPageArea = nullptr;
    std::map<Node*, PageList> m_nodePages;
    std::map<int, PreferenceDialogPageBase*> m_pages;
    Settings m_settings;
    PageList m_displayedPages;
    bool m_bCancelled = false;
    QV::UIA::HEventTimer m_hTimer = nullptr;

    std::vector<PreferencesDialogSink*> m_sinks;
    std::set<PreferencesDialogSink*> m_sinksToAdd;
    std::set<PreferencesDialogSink*> m_sinksToRemove;
    bool m_bNotifying = false;
    std::recursive_mutex m_csSinks;
};

} // namespace Base::GUI::Preferences
