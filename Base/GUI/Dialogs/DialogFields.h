// What the collection dialogs share on their forms: the text of a field, the folder chooser
// behind a "Choose..." button, and the double click on a list row. Main thread.
#pragma once

#include "gp/src/FileName.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"

#include <span>
#include <string>

namespace QV::KGL
{
class FormManager;
}

namespace Base::GUI::Dialogs
{

// Builds the form from the skin's form resource into the dialog's form manager and makes the
// listener hear those of its controls; listen undoes that (off) before the dialog goes.
void buildForm(QV::KGL::Form& form, QV::KGL::FormManager& manager, uint32_t formID, std::span<const uint32_t> heard,
               QV::KGL::ControlListener* listener);
void listen(QV::KGL::Form& form, std::span<const uint32_t> heard, QV::KGL::ControlListener* listener, bool on);

void setFieldText(QV::KGL::Form& form, uint32_t controlID, const std::string& text);
std::string fieldText(QV::KGL::Form& form, uint32_t controlID);
// The folder a field shows as its full path; empty for an empty field.
QV::GP::FileName fieldFolder(QV::KGL::Form& form, uint32_t controlID);
// Opens the platform's folder chooser at the folder (when it exists); a chosen folder becomes the
// folder and its full path is written into the field. False when the user cancelled.
bool chooseFolderInto(QV::GP::FileName& folder, QV::KGL::Form& form, uint32_t fieldID);
// The row a list event reports as a double click with the main button, or -1.
int doubleClickedRow(uint32_t eventID, const QV::KGL::ControlEventData* data);

// A name that the user or a library gave, as one file's name in a chosen folder: '/', ':' and
// control characters become '_', and an empty name or one made only of dots ("." and "..")
// becomes the fallback, so the file always lies in that folder.
std::string safeFileName(const std::string& name, const std::string& fallback);
// The name as the collection and the list manager key files: in lower case.
std::string lowerCase(std::string name);

} // namespace Base::GUI::Dialogs
