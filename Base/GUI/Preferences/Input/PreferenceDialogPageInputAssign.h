// The base of the MIDI and keyboard assignment pages: hosts the assignment editor embedded in
// control 1 of the page and shows the device half of the selected assignment. Main thread only.
#pragma once

#include "Base/GUI/Preferences/PreferenceDialogPage.h"
#include "Base/GUI/Preferences/Input/PreferenceDialogSubInputControls.h"

#include <string>

namespace QV::GP
{
class FileName;
}

namespace Base::GUI::Preferences
{

class PreferenceDialogPageInputAssign : public PreferenceDialogPage
{
public:
    static constexpr uint32_t kEditorControl = 1;

    explicit PreferenceDialogPageInputAssign(IAppBase* app);
    ~PreferenceDialogPageInputAssign() override;

    void onUpdateControls() override;
    // The editor acts on the live mapping at once; the page keeps the mapping as the dialog opened
    // it (or last applied it) and Cancel brings that back.
    void onDialogOpened() override { keepMapping(); }
    void getData() override { keepMapping(); }
    void onDialogCancelled() override;
    bool onControlEvent(uint32_t, uint32_t, QV::KGL::ControlEventData*) override { return false; }

    // Refreshes the page's controls for the editor's current assignment.
    virtual void updateAssignment() = 0;
    // The text of the list's "Assigned" column for one accessor.
    virtual void getListAssignedLabel(String& out, mapping::ControlAccessor* accessor) = 0;

    // Takes the editor embedded in control 1 and binds it to the mapping.
    void setData(PreferenceDialogPageInputAssign* host, ControlManager* controls,
                 mapping::ControlAccessorManagerInput* manager, bool directAllowed, bool outputAllowed);
    using PreferenceDialogPageBase::setData;

    mapping::ControlAccessor* getCurrentAccessor() const;
    void updateAccessorList();
    void updateAccessor();
    PreferenceDialogSubInputControls* getEditor() const { return m_pEditor; }

    static void getResolutionString(int resolution, String& out);
    static void buildResolutionPopup(QV::KGL::PopupMenu& menu, unsigned controlType);

protected:
    // The resolution button of a page: enabled with the accessor's resolution for a step of a
    // continuous control, else "---" and disabled.
    void showResolution(QV::KGL::ButtonMenuControl* button, mapping::ControlAccessor* accessor);

    PreferenceDialogSubInputControls* m_pEditor = nullptr;

private:
    void keepMapping();
    QV::GP::FileName keptFile() const;

    mapping::ControlAccessorManagerInput* m_pManager = nullptr;
    // A folder of the page's own (mode 0700) holding the kept mapping file; empty until kept.
    std::string m_keptFolder;
    bool m_bKept = false;
};

// The chosen entry's user data of a menu event, or false for an event with no entry chosen.
bool chosenUserData(QV::KGL::ButtonMenuControl* button, int& value);

} // namespace Base::GUI::Preferences
