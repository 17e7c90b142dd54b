// The about box: a modal dialog of one form that shows the program's version text and the
// processor extensions in use, closed by a switch on the form. The concrete class names the form
// and control ids; the caller gives the resource manager (and de-initialises it after the run).
// User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Forms/Window_KGL.h"

#include <cstdint>
#include <string>

namespace QV::KGL
{

class ResourceManager;

class AboutDialog2 : public Dialog, public ControlListener
{
public:
    AboutDialog2();
    ~AboutDialog2() override;

    virtual uint32_t getMainFormID() const = 0;
    virtual uint32_t getVersionLabelControlID() const = 0;
    virtual uint32_t getProcessorModeLabelControlID() const = 0;
    virtual uint32_t getCloseSwitchControlID() const = 0;
    virtual void enableControls(Form&) {}
    // The close switch's value change ends the dialog.
    bool onControlEvent(uint32_t controlID, uint32_t eventID, ControlEventData* data) override;

    // Loads the form and fills it; before the dialog is run with doDialog.
    void init(ResourceManager* resources);

    Form& getForm() { return m_form; }

    // "SSE, SSE2, SSE3 enabled" and the like for the extension bits; "None" without any.
    static std::string processorModeText(uint32_t simd);
    // The current module's version text; empty when it names none.
    static std::string versionText();
    // Turns the character translation of every loaded glyph font of the manager off.
    static void keepFontsUntranslated(ResourceManager* resources);

private:
    Form m_form;
    bool m_bFormAdded = false;
};

class StandardAboutDialog2 : public AboutDialog2
{
public:
    uint32_t getMainFormID() const override { return 10000; }
    uint32_t getVersionLabelControlID() const override { return 2; }
    uint32_t getProcessorModeLabelControlID() const override { return 9; }
    uint32_t getCloseSwitchControlID() const override { return 3; }
};

} // namespace QV::KGL
