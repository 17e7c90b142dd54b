/*
 * Fills and runs an about box whose form and control ids come from a derived class. init loads the
 * form into the form manager, writes the version and processor texts, listens to the close switch
 * and adjusts the loaded fonts; onControlEvent later ends the dialog. The form is a member, so the
 * destructor takes it out of the form manager.
 */
#include "kgl/src/Forms/AboutDialog2_KGL.h"

#include "gp/src/SystemInfo.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/Forms/ControlLookup_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "uia/src/AppModule.h"

#include <cstring>

namespace QV::KGL
{

AboutDialog2::AboutDialog2() : Dialog(nullptr, nullptr, true) {}

AboutDialog2::~AboutDialog2()
{
    // The form is a member: the form manager must not keep it past this point.
    if (m_bFormAdded && getFormManager() != nullptr)
        getFormManager()->removeForm(&m_form);
}

std::string AboutDialog2::processorModeText(uint32_t simd)
{
    std::string text;
    if ((simd & 0x2) != 0)
        text += "SSE, ";
    if ((simd & 0x8) != 0)
        text += "SSE2, ";
    if ((simd & 0x10) != 0)
        text += "SSE3, ";
    if ((simd & 0x10000) != 0)
        text += "AltiVec, ";
    if (text.empty())
        return "None";
    // Each name brings its own separator, so the last two characters are dropped: 0x1A gives "SSE,
    // SSE2, SSE3 enabled".
    text.resize(text.size() - 2);
    return text + " enabled";
}

std::string AboutDialog2::versionText()
{
    std::string text;
    const QV::UIA::AppModule* module = QV::UIA::AppModule::getCurrentModule();
    if (module != nullptr)
        module->getVersionInfo(text);
    return text;
}

void AboutDialog2::keepFontsUntranslated(ResourceManager* resources)
{
    FontManager* fonts = resources != nullptr ? resources->getFontManager() : nullptr;
    if (fonts == nullptr)
        return;
    fonts->forEachLoaded([](Font& font) {
        // The picture id decides, not the mode; the setters do nothing when the glyph font was not
        // built.
        if (font.getStandardFontPicture().getID() != 0)
            font.setDontTranslateStandardFont(true);
        if (font.getSelectionFontPicture().getID() != 0)
            font.setDontTranslateSelectionFont(true);
    });
}

void AboutDialog2::init(ResourceManager* resources)
{
    setResourceManager(resources);
    // The form needs its resource manager before it is created. The form manager must exist by
    // then too.
    m_form.setResourceManager(resources);
    getFormManager()->createAndAddForm(&m_form, getMainFormID(), true);
    m_bFormAdded = true;
    // A label that is missing or of another class is skipped, so a form may leave it out.
    if (auto* label = findControlOfClass<LabelControl>(m_form, getVersionLabelControlID()))
        label->setText(versionText());
    if (auto* label = findControlOfClass<LabelControl>(m_form, getProcessorModeLabelControlID()))
        label->setText(processorModeText(QV::GP::SystemInfo::s_eSIMDSupport));
    if (auto* close = findControlOfClass<SwitchControl>(m_form, getCloseSwitchControlID()))
        close->addEventListener(this);
    // Only fonts already loaded are reached, so this has to follow the creation of the form.
    keepFontsUntranslated(resources);
    enableControls(m_form);
}

bool AboutDialog2::onControlEvent(uint32_t controlID, uint32_t eventID, ControlEventData*)
{
    // Returning false marks other events as not handled here.
    if (eventID != kControlEventValueChanged || controlID != getCloseSwitchControlID())
        return false;
    endDialog();
    return true;
}

} // namespace QV::KGL
