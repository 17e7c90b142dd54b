/*
 * Loads the setup dialog's own table of pictures and fonts into a private resource manager, then
 * allocates and styles the fonts with ids 5000 to 5005. The allocated ids are kept so that
 * deInit() can hand them back. Both calls check the manager's state first, so repeating either
 * does nothing.
 */
#include "Base/GUI/AudioSetup/AudioHostResources.h"

#include "Base/GUI/DialogBase/DisqoraDialogBaseStatic.h"
#include "foundation/Log.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"

namespace Base::GUI::AudioSetup
{

namespace
{
// DejaVu Sans, the skin's typeface.
constexpr uint32_t c_uFontData = 211;
constexpr uint32_t c_uFirstFont = 5000;
constexpr uint32_t c_uLastFont = 5005;
} // namespace

bool AudioHostResources::init()
{
    if (m_manager.isInitialized())
        return true;
    m_manager.setFormType(c_pFormType);
    if (!m_manager.init(c_uTable, c_uTable))
    {
        Log::log(Log::eWarning,
                 String("The audio setup's pictures and fonts (table 5000) could not be loaded."));
        return false;
    }
    QV::KGL::FontManager* fonts = m_manager.getFontManager();
    for (uint32_t id = c_uFirstFont; id <= c_uLastFont; ++id)
    {
        QV::KGL::Font* font = fonts->allocResource(id, false);
        m_heldFonts.push_back(id);
        if (font != nullptr)
            app::DisqoraDialogBaseStatic::styleFont(*font, id, c_uFontData);
    }
    return true;
}

void AudioHostResources::deInit()
{
    if (!m_manager.isInitialized())
        return;
    // The fonts come from the manager's own font manager, so they are released before
    // m_manager.deInit() shuts it down.
    for (uint32_t id : m_heldFonts)
        m_manager.getFontManager()->releaseResource(id);
    m_heldFonts.clear();
    m_manager.deInit();
}

} // namespace Base::GUI::AudioSetup
