// Asks for a folder (form 5016): the prompt, the folder chosen so far in a field that cannot be
// typed into, and a button that opens the desktop's folder chooser; OK accepts the folder. Enter
// and Escape do nothing here, so a stray key never accepts or drops a folder the user has not
// looked at. Main thread only.
#pragma once

#include "Base/GUI/DialogBase/DisqoraDialogBase.h"
#include "gp/src/FileName.h"
#include "kgl/src/Controls/Control_KGL.h"

#include <string>

namespace Base::GUI::Browser
{

class SelectDirectoryDlg : public app::DisqoraDialogBase, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 5016;
    static constexpr const char* kTitle = "Select Directory...";
    enum : uint32_t
    {
        eOkButton = 1,
        ePathField = 2,
        eChooseButton = 3,
        eCancelButton = 4,
        ePromptLabel = 27
    };

    SelectDirectoryDlg(const QV::GP::FileName& folder, const std::string& prompt);
    ~SelectDirectoryDlg() override;

    // True when the dialog ran; getResult tells OK (1) from Cancel (0).
    bool doDialog(const app::DisqoraDialogBaseStatic::CreateData& data);
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    // The chosen folder; the caller takes it after OK only.
    const QV::GP::FileName& getFolder() const { return m_folder; }
    QV::KGL::Form& getForm() { return m_form; }

private:
    void chooseFolder();
    void showFolder();

    QV::GP::FileName m_folder;
    std::string m_strPrompt;
    QV::KGL::Form m_form;
};

} // namespace Base::GUI::Browser
