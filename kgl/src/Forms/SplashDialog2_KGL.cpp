/*
 * Builds the splash form and its window in show, refreshes them in updateProgress and takes them
 * down in hide. Each update ends in a forced redraw, because the start-up runs no main loop that
 * would paint it later. The form is owned here while the window's form manager is handed a plain
 * pointer, so it must be removed there before it is deleted.
 */
#include "kgl/src/Forms/SplashDialog2_KGL.h"

#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Forms/AboutDialog2_KGL.h"
#include "kgl/src/Forms/ControlLookup_KGL.h"

#include <algorithm>

namespace QV::KGL
{

SplashDialog2::~SplashDialog2()
{
    // The form may still sit in the window's form manager when the owner never hid the splash.
    if (m_pForm != nullptr && m_window.getFormManager() != nullptr)
        m_window.getFormManager()->removeForm(m_pForm.get());
}

QV::GP::Point SplashDialog2::centred(const QV::GP::Point& formSize, const QV::GP::Point& area)
{
    // A 400 x 300 form on a 1920 x 1040 area lands at (760, 370); a form larger than the area gets
    // negative coordinates.
    return QV::GP::Point((area.x - formSize.x) / 2, (area.y - formSize.y) / 2);
}

void SplashDialog2::show(QV::UIA::WindowBase* parent)
{
    m_pForm = std::make_unique<Form>();
    // A table that fails to load leaves a splash without pictures or fonts, still shown.
    m_resources.init(getSplashPictureManagerID(), getSplashFontManagerID());
    m_window.setResourceManager(&m_resources);
    m_pForm->setResourceManager(&m_resources);
    m_window.create(parent, QV::GP::Point(0, 0));
    m_window.getFormManager()->createAndAddForm(m_pForm.get(), getSplashMainFormID(), true);
    AboutDialog2::keepFontsUntranslated(&m_resources);
    // Centring has to wait until the form is created from its resource, because it needs the
    // form's size.
    m_window.setPosition(centred(m_pForm->getSize(), QV::UIA::Window::getMaxClientRectSize()), true);
    if (auto* label = findControlOfClass<LabelControl>(*m_pForm, getSplashVersionTextControlID()))
        label->setText(AboutDialog2::versionText());
    enableControls(*m_pForm);
    m_window.show(true);
    m_window.forceRedraw();
}

void SplashDialog2::updateProgress(uint32_t percent, const std::string& text)
{
    if (m_pForm != nullptr)
    {
        if (auto* label = findControlOfClass<LabelControl>(*m_pForm, getSplashProgressTextControlID()))
            label->setText(text);
        if (auto* bar = findControlOfClass<LevelMonitorControl>(*m_pForm, getSplashProgressValueControlID()))
        {
            // With a range of 200, 50 percent gives 10000 * 0.01, a level of 100.
            const float level = static_cast<float>(percent * bar->getRange()) * 0.01f;
            bar->setLevel(static_cast<uint32_t>(std::max(level, 0.0f)));
        }
    }
    m_window.forceRedraw();
}

void SplashDialog2::hide()
{
    // The resources go last, because the form and the window were given pointers to them.
    m_window.destroy();
    if (m_pForm != nullptr && m_window.getFormManager() != nullptr)
        m_window.getFormManager()->removeForm(m_pForm.get());
    m_pForm.reset();
    m_resources.deInit();
}

} // namespace QV::KGL
