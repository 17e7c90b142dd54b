/*
 * Sets up, hands out and tears down the pictures and fonts that the application's dialogs share,
 * all held in static members. init loads the resource manager first and then fills the six font
 * references from one table of ids and colours; setFont later restyles whichever of them are
 * loaded, and deInit releases the fonts, then the manager, then the pointers. The window accessors
 * answer null until init has found a main window, so dialogs belong between init and deInit. The
 * message for a store refused in Terminal Mode is shown from here too.
 */
#include "Base/GUI/DialogBase/DisqoraDialogBaseStatic.h"

#include "Base/GUI/MessageBox/DialogManager.h"

#include "app/api/FrameWindowBase.h"
#include "app/api/IAppBase.h"
#include "Base/GUI/DialogBase/UserTexts.h"
#include "foundation/Log.h"
#include "gp/src/Message.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/Forms/ManagerContainer_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"

#include <algorithm>
#include <array>

namespace app
{

IAppBase* DisqoraDialogBaseStatic::s_pIApp = nullptr;
FrameWindowBase* DisqoraDialogBaseStatic::s_pFrameWindow = nullptr;
QV::KGL::ResourceManager* DisqoraDialogBaseStatic::s_pResourceManager = nullptr;
DisqoraDialogBaseStatic::FontRef DisqoraDialogBaseStatic::s_refFontWhite;
DisqoraDialogBaseStatic::FontRef DisqoraDialogBaseStatic::s_refFontBlack;
DisqoraDialogBaseStatic::FontRef DisqoraDialogBaseStatic::s_refFontGray;
DisqoraDialogBaseStatic::FontRef DisqoraDialogBaseStatic::s_refFontList;
DisqoraDialogBaseStatic::FontRef DisqoraDialogBaseStatic::s_refFontPrefEdit;
DisqoraDialogBaseStatic::FontRef DisqoraDialogBaseStatic::s_refFontPopupEdit;

namespace
{

constexpr uint32_t kDialogTable = 5000;

// Entry id and colours (ARGB: text, selected text, selection background) of the six fonts, in
// the order White, Black, Gray, List, PrefEdit, PopupEdit. A colour without alpha is not used.
struct DialogFont
{
    uint32_t id;
    uint32_t text;
    uint32_t selectedText;
    uint32_t selection;
};
// init pairs row i with fontRefs()[i], so the rows and that list have to keep the same order;
// styleFont finds its row by id instead.
constexpr std::array<DialogFont, 6> kDialogFonts = {{
    {5002, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000},
    {5005, 0xFF000000, 0x00000000, 0x00000000},
    {5004, 0xFFBCBEBE, 0x00000000, 0xFF000000},
    {5003, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000},
    {5000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF},
    {5001, 0xFF000000, 0xFFFFFFFF, 0xFF000000},
}};

} // namespace

std::array<DisqoraDialogBaseStatic::FontRef*, 6> DisqoraDialogBaseStatic::fontRefs()
{
    return {&s_refFontWhite, &s_refFontBlack,    &s_refFontGray,
            &s_refFontList,  &s_refFontPrefEdit, &s_refFontPopupEdit};
}

bool DisqoraDialogBaseStatic::init(IAppBase* app)
{
    s_pIApp = app;
    s_pFrameWindow = app ? app->getMainWindow() : nullptr;
    // The manager stays in a local until its init succeeds, so s_pResourceManager is either null
    // or initialised.
    auto* manager = new QV::KGL::ResourceManager;
    if (!manager->init(kDialogTable, kDialogTable))
    {
        Log::log(Log::eWarning, String("The dialogs' pictures and fonts (table 5000) could not be loaded."));
        delete manager;
        s_pResourceManager = nullptr;
        return false;
    }
    s_pResourceManager = manager;
    QV::KGL::FontManager* fonts = manager->getFontManager();
    const auto refs = fontRefs();
    for (size_t i = 0; i < refs.size(); ++i)
    {
        FontRef& ref = *refs[i];
        // After deInit the ids are 0, so a new start takes this branch for each font; a reference
        // that already has its id is left as it is.
        if (ref.getID() != kDialogFonts[i].id)
        {
            if (fonts)
                ref.release(*fonts);
            ref.setID(kDialogFonts[i].id);
        }
        if (fonts && !ref.isHeld())
            ref.load(*fonts, false);
    }
    return true;
}

void DisqoraDialogBaseStatic::deInit()
{
    // The fonts go back to the font manager before the resource manager is deleted, because the
    // font manager is reached through it.
    QV::KGL::FontManager* fonts = s_pResourceManager ? s_pResourceManager->getFontManager() : nullptr;
    for (FontRef* ref : fontRefs())
    {
        if (fonts && ref->isHeld())
            ref->release(*fonts);
        ref->setID(0);
    }
    if (s_pResourceManager)
    {
        s_pResourceManager->deInit();
        delete s_pResourceManager;
        s_pResourceManager = nullptr;
    }
    s_pFrameWindow = nullptr;
    s_pIApp = nullptr;
}

// Fonts that are not loaded are skipped, so this has an effect only after init has loaded them.
void DisqoraDialogBaseStatic::setFont(uint32_t fontDataId)
{
    for (FontRef* ref : fontRefs())
        if (QV::KGL::Font* font = ref->get())
            styleFont(*font, ref->getID(), fontDataId);
}

// The id picks the row. For 5005 the selected text 0x00000000 has alpha 0, so it becomes the text
// colour 0xFF000000; for 5000 it stays 0xFF000000 on the selection background 0xFFFFFFFF.
bool DisqoraDialogBaseStatic::styleFont(QV::KGL::Font& font, uint32_t fontID, uint32_t fontDataId)
{
    const auto look = std::find_if(kDialogFonts.begin(), kDialogFonts.end(),
                                   [fontID](const DialogFont& f) { return f.id == fontID; });
    if (look == kDialogFonts.end())
        return false;
    font.setFontResourceID(fontDataId);
    font.m_uTextColor = look->text;
    // A selected-text colour without alpha falls back to the text colour; a selection
    // background without alpha is not filled.
    font.m_uSelectionTextColor = (look->selectedText >> 24) != 0 ? look->selectedText : look->text;
    font.m_uSelectionBackgroundColor = look->selection;
    font.setFontHeight(10);
    font.setMode(QV::KGL::Font::eModeTrueType);
    font.setLetterSpacing(QV::KGL::eLetterSpacing(2));
    return true;
}

QV::KGL::Font* DisqoraDialogBaseStatic::getFont(int index)
{
    const auto refs = fontRefs();
    // Indexes outside 0 to 5, such as -1 or 6, give null; the range is checked before the cast to
    // size_t.
    return index >= 0 && index < int(refs.size()) ? refs[size_t(index)]->get() : nullptr;
}

QV::KGL::ManagerContainer* DisqoraDialogBaseStatic::mainContainer()
{
    return s_pFrameWindow ? s_pFrameWindow->getManagerContainer() : nullptr;
}

QV::UIA::WindowBase* DisqoraDialogBaseStatic::mainWindow()
{
    QV::KGL::ManagerContainer* container = mainContainer();
    return container ? container->getWindowBase() : nullptr;
}

void DisqoraDialogBaseStatic::refuseStoreInTerminalMode()
{
    const std::string text = UserTexts::text("IDS_MSG_TERMINAL_MODE_NO_STORE",
                                             "Settings cannot be stored while Terminal Mode is on.");
    Base::GUI::MessageBox::DialogManager::doMessageBox(String(text.c_str()), QV::GP::Message::eTypeOK);
}

} // namespace app
