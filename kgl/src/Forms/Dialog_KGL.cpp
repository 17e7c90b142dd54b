/*
 * Prepares the window style before a dialog runs: with a single form and no resizing choice by the
 * caller, the window sizes itself automatically and becomes resizable if the form is.
 */
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Forms/Window_KGL.h"

namespace QV::KGL
{

bool Dialog::doDialog(const QV::UIA::WindowBase::CreateData& data, uint32_t argument)
{
    // The style is changed in a copy, so the caller's data stays as it was.
    QV::UIA::WindowBase::CreateData copy = completeCreateData(data);
    FormManager* manager = getFormManager();
    // Style bit 0: the caller decided about resizing; bit 1: resizable.
    if ((copy.getStyle() & 0x1) == 0 && manager->getFormCount() == 1)
    {
        manager->setAutoSizeWindow(true);
        if (manager->getFormAtIndex(0)->isResizable())
            copy.setStyle(copy.getStyle() | 0x2);
    }
    return QV::UIA::Dialog::doDialog(copy, argument);
}

} // namespace QV::KGL
