/*
 * Connects a dialog's form to its listener, moves text and folders between fields and values, and
 * turns names into file names or lookup keys. The functions keep no state of their own and look a
 * control up by its id at each call. A control that is absent or of another type is passed over:
 * reading it gives empty text and writing it does nothing.
 */
#include "Base/GUI/Dialogs/DialogFields.h"

#include "Base/GUI/DialogBase/DisqoraDialogBaseStatic.h"
#include "gp/src/FileManager.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "uia/src/FileDialog.h"
#include "uia/src/WindowEventData.h"

#include <cctype>

namespace Base::GUI::Dialogs
{

namespace
{

constexpr uint32_t kEventMouseDownInList = 100101;

} // namespace

void buildForm(QV::KGL::Form& form, QV::KGL::FormManager& manager, uint32_t formID, std::span<const uint32_t> heard,
               QV::KGL::ControlListener* listener)
{
    // The order matters: create needs the resource manager, and listen finds controls by id, so it
    // comes last. Without a resource manager the form is still added, but not created from a
    // resource.
    form.setResourceManager(app::DisqoraDialogBaseStatic::getResourceManager());
    if (app::DisqoraDialogBaseStatic::getResourceManager())
        form.create(formID);
    manager.addForm(&form, true);
    listen(form, heard, listener, true);
}

void listen(QV::KGL::Form& form, std::span<const uint32_t> heard, QV::KGL::ControlListener* listener, bool on)
{
    for (uint32_t id : heard)
        if (QV::KGL::Control* control = form.getControl(id))
        {
            if (on)
                control->addEventListener(listener);
            else
                control->removeEventListener(listener);
        }
}

void setFieldText(QV::KGL::Form& form, uint32_t controlID, const std::string& text)
{
    if (auto* field = dynamic_cast<QV::KGL::TextEditControl*>(form.getControl(controlID)))
        field->setText(text);
}

std::string fieldText(QV::KGL::Form& form, uint32_t controlID)
{
    auto* field = dynamic_cast<QV::KGL::TextEditControl*>(form.getControl(controlID));
    return field != nullptr ? field->getText() : std::string();
}

QV::GP::FileName fieldFolder(QV::KGL::Form& form, uint32_t controlID)
{
    QV::GP::FileName folder;
    const std::string path = fieldText(form, controlID);
    if (!path.empty())
        folder.setFullFromSystemPath(path, false);
    return folder;
}

bool chooseFolderInto(QV::GP::FileName& folder, QV::KGL::Form& form, uint32_t fieldID)
{
    QV::UIA::FileDialog chooser;
    // The chooser gets a starting point only if the folder is set and still exists.
    if (!folder.getFull().empty() && QV::GP::FileManager::existsDir(folder))
        chooser.setInitialFileOrDirectory(folder);
    // A cancel leaves both the folder and the field as they were.
    if (!chooser.doModal(QV::UIA::FileDialog::eFA_CHOOSE_FOLDER, nullptr))
        return false;
    folder = chooser.getFileName();
    setFieldText(form, fieldID, folder.getSystemPath(false));
    return true;
}

int doubleClickedRow(uint32_t eventID, const QV::KGL::ControlEventData* data)
{
    // Null data or another kind of event gives a null row here, which the test below turns into
    // -1.
    const auto* row = dynamic_cast<const QV::KGL::ListControl::ListEventData*>(data);
    if (eventID != kEventMouseDownInList || row == nullptr || row->m_bHeader || row->m_iRow < 0 ||
        row->m_pEventData == nullptr || row->m_uEventID != QV::UIA::kEventMouseButton)
        return -1;
    // The cast relies on the m_uEventID test above, which tells what m_pEventData points to.
    const auto* mouse = static_cast<const QV::UIA::MouseButtonEventData*>(row->m_pEventData);
    return mouse->m_uAction == QV::UIA::kMouseDoublePress ? row->m_iRow : -1;
}

std::string safeFileName(const std::string& name, const std::string& fallback)
{
    std::string safe;
    // The bytes are read as unsigned: as signed char, those of a UTF-8 letter would be negative,
    // fall below 0x20 and be replaced. "AC/DC: Live" becomes "AC_DC_ Live".
    for (unsigned char c : name)
        safe += (c < 0x20 || c == 0x7f || c == '/' || c == ':') ? '_' : char(c);
    // Holds for an empty name as well as for "..". The fallback is taken as given, without the
    // replacement above.
    if (safe.find_first_not_of('.') == std::string::npos)
        safe = fallback;
    return safe;
}

std::string lowerCase(std::string name)
{
    // Works byte by byte; the cast is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

} // namespace Base::GUI::Dialogs
