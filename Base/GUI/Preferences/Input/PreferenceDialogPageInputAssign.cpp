/*
 * Hosts the embedded assignment editor and can take the live mapping back to an earlier state. A
 * derived page first creates its form, then calls setData, which remembers the manager, saves the
 * mapping to a file and looks up the editor. From then on the page mostly forwards calls to the
 * editor; without one they do nothing. Cancelling loads the saved file into the same manager and
 * redraws the editor. The resolution helpers are shared by the derived pages.
 */
#include "Base/GUI/Preferences/Input/PreferenceDialogPageInputAssign.h"

#include "controls/Control.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "mapping/ControlAccessor.h"
#include "mapping/ControlAccessorManagerInput.h"

#include <cstdlib>
#include <filesystem>

namespace Base::GUI::Preferences
{

namespace
{

// The toolkit builds the editor inside the page's form by this class name.
bool s_bEditorClassRegistered = false;

// Each value becomes a menu entry's user data. A value added here also needs a label in
// getResolutionString, or its entry stays blank.
constexpr int kResolutions[] = {-128, -64, 0, 64, 128};

} // namespace

// Looks up the entry at the button's current index and hands out its user data. When the result is
// false, value is left untouched.
bool chosenUserData(QV::KGL::ButtonMenuControl* button, int& value)
{
    if (button == nullptr)
        return false;
    const QV::KGL::PopupMenu::Entry* entry = button->m_menu.getEntry(int(button->getIndex()));
    if (entry == nullptr)
        return false;
    value = entry->userData;
    return true;
}

PreferenceDialogPageInputAssign::PreferenceDialogPageInputAssign(IAppBase* app) : PreferenceDialogPage(app)
{
    // Registration is done once for all pages, and in the constructor because the toolkit needs
    // the class name before create builds the form that contains the editor.
    if (!s_bEditorClassRegistered)
    {
        QV::KGL::Form::addFormClass(PreferenceDialogSubInputControls::kFormClass,
                                    &PreferenceDialogSubInputControls::createObject);
        s_bEditorClassRegistered = true;
    }
}

PreferenceDialogPageInputAssign::~PreferenceDialogPageInputAssign()
{
    // The name is set only after mkdtemp has made the folder, so nothing but the page's own folder
    // is deleted. The error_code form keeps a failed deletion from throwing out of the destructor.
    if (!m_keptFolder.empty())
    {
        std::error_code error;
        std::filesystem::remove_all(m_keptFolder, error);
    }
}

QV::GP::FileName PreferenceDialogPageInputAssign::keptFile() const
{
    // Writing and reading the copy both take the name from here, so they always mean the same
    // file.
    return QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(m_keptFolder + "/kept.qks"));
}

void PreferenceDialogPageInputAssign::keepMapping()
{
    // Cleared first, so that a failure further down leaves Cancel with nothing to restore instead
    // of an outdated copy.
    m_bKept = false;
    if (m_pManager == nullptr)
        return;
    // The folder is made on first use and then reused; later calls write to the same file name in
    // it.
    if (m_keptFolder.empty())
    {
        // mkdtemp replaces the six X in place, so the string must be writable and afterwards holds
        // the real folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "disqora-mapping-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
        {
            Log::log(Log::eWarning, String("Preferences: no folder for the mapping kept for Cancel; Cancel keeps the "
                                           "assignment changes."));
            return;
        }
        m_keptFolder = pattern;
    }
    m_bKept = m_pManager->writeConfig(keptFile(), String("Disqora"));
}

void PreferenceDialogPageInputAssign::onDialogCancelled()
{
    if (!m_bKept || m_pManager == nullptr)
        return;
    // If the copy cannot be read, the editor is not redrawn.
    if (!m_pManager->readConfig(keptFile()))
        return;
    if (m_pEditor != nullptr)
        m_pEditor->onUpdateControls();
}

void PreferenceDialogPageInputAssign::setData(PreferenceDialogPageInputAssign* host, ControlManager* controls,
                                              mapping::ControlAccessorManagerInput* manager, bool directAllowed,
                                              bool outputAllowed)
{
    // A page made while the dialog is open keeps the mapping as it finds it.
    m_pManager = manager;
    // Has to come after m_pManager is set, because keepMapping saves nothing without a manager.
    keepMapping();
    // The control is only a holder; the editor is the form inside it. If either has another type,
    // m_pEditor becomes null and the forwarding methods do nothing.
    auto* holder = dynamic_cast<QV::KGL::SubFormControl*>(getControl(kEditorControl));
    m_pEditor = holder != nullptr ? dynamic_cast<PreferenceDialogSubInputControls*>(holder->getEmbeddedForm()) : nullptr;
    if (m_pEditor != nullptr)
        m_pEditor->setData(m_pApp, host, controls, manager, directAllowed, outputAllowed);
}

mapping::ControlAccessor* PreferenceDialogPageInputAssign::getCurrentAccessor() const
{
    return m_pEditor != nullptr ? m_pEditor->getCurrentAccessor() : nullptr;
}

void PreferenceDialogPageInputAssign::updateAccessorList()
{
    if (m_pEditor != nullptr)
        m_pEditor->updateAccessorList(false);
}

void PreferenceDialogPageInputAssign::updateAccessor()
{
    if (m_pEditor != nullptr)
        m_pEditor->updateAccessor();
}

void PreferenceDialogPageInputAssign::onUpdateControls()
{
    if (m_pEditor != nullptr)
        m_pEditor->onUpdateControls();
}

void PreferenceDialogPageInputAssign::getResolutionString(int resolution, String& out)
{
    // An unknown value leaves out as it was, so the caller's initial text remains.
    switch (resolution)
    {
    case -128:
        out = "Min";
        break;
    case -64:
        out = "Fine";
        break;
    case 0:
        out = "Default";
        break;
    case 64:
        out = "Coarse";
        break;
    case 128:
        out = "Switch";
        break;
    default:
        break;
    }
}

// The control type is not used: the menu has the same five entries for each kind of control.
void PreferenceDialogPageInputAssign::buildResolutionPopup(QV::KGL::PopupMenu& menu, unsigned)
{
    menu.clear();
    for (int resolution : kResolutions)
    {
        String label;
        getResolutionString(resolution, label);
        menu.addEntry(static_cast<const char*>(label), nullptr, resolution);
    }
}

void PreferenceDialogPageInputAssign::showResolution(QV::KGL::ButtonMenuControl* button,
                                                     mapping::ControlAccessor* accessor)
{
    if (button == nullptr)
        return;
    Control* control = accessor != nullptr ? accessor->getControl() : nullptr;
    // Without a control the old entries stay, which does no harm as the button is disabled below.
    if (control != nullptr)
        buildResolutionPopup(button->m_menu, control->getKind());
    const bool continuous = control != nullptr &&
                            (control->getKind() == Control::eKindContinuous || control->getKind() == Control::eKindCentred);
    const bool step = accessor != nullptr && (accessor->getAccessType() == mapping::ControlAccessorBase::eAccessIncrement ||
                                              accessor->getAccessType() == mapping::ControlAccessorBase::eAccessDecrement);
    String label("---");
    // A true step implies a non-null accessor, so it can be used here. An increment on a
    // continuous control with resolution 64 shows "Coarse"; the same accessor on another kind of
    // control shows "---".
    if (continuous && step)
        getResolutionString(accessor->getResolution(), label);
    button->setEnable(continuous && step);
    button->setText(static_cast<const char*>(label));
}

} // namespace Base::GUI::Preferences
