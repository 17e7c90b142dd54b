// What every dialog of the application shares: the application, the main window, the dialogs' own
// resource manager and the six dialog fonts. Created at start-up once the main window exists and
// released at shutdown; main thread only.
#pragma once

#include "foundation/String.h"
#include "kgl/src/ResourceRef_KGL.h"

#include <array>
#include <cstdint>

class FrameWindowBase;
class IAppBase;

namespace QV::KGL
{
class Font;
class FontManager;
class ManagerContainer;
class ResourceManager;
} // namespace QV::KGL
namespace QV::UIA
{
class WindowBase;
}

namespace app
{

class DisqoraDialogBaseStatic
{
public:
    struct CreateData
    {
        // Empty: the window gets no title.
        String title;
        // The framework window style, passed on unchanged.
        uint32_t windowFlags = 4;
    };

    using FontRef = QV::KGL::DETAIL::ResourceRef<QV::KGL::Font, QV::KGL::FontManager>;

    // After the main window exists. False when the dialogs' resource manager cannot be initialised
    // (picture and font table 5000): the dialogs then have neither it nor fonts.
    static bool init(IAppBase* app);
    static void deInit();
    // The main window's font data id, applied with the fixed colours to the six fonts.
    static void setFont(uint32_t fontDataId);
    // Gives a font of the dialogs' font table (5000 to 5005) its colours, size and the TrueType
    // data; false, and the font untouched, for another id.
    static bool styleFont(QV::KGL::Font& font, uint32_t fontID, uint32_t fontDataId);

    static IAppBase* getApp() { return s_pIApp; }
    static QV::KGL::ResourceManager* getResourceManager() { return s_pResourceManager; }
    // The six fonts in the order White, Black, Gray, List, PrefEdit, PopupEdit; null when not loaded.
    static QV::KGL::Font* getFont(int index);

protected:
    // The main window's toolkit container and framework window; null without a main window.
    static QV::KGL::ManagerContainer* mainContainer();
    static QV::UIA::WindowBase* mainWindow();
    // The terminal-mode refusal of a storing OK: the message, which the user cannot hide.
    static void refuseStoreInTerminalMode();
    static std::array<FontRef*, 6> fontRefs();

    static IAppBase* s_pIApp;
    static FrameWindowBase* s_pFrameWindow;
    static QV::KGL::ResourceManager* s_pResourceManager;
    static FontRef s_refFontWhite;
    static FontRef s_refFontBlack;
    static FontRef s_refFontGray;
    static FontRef s_refFontList;
    static FontRef s_refFontPrefEdit;
    static FontRef s_refFontPopupEdit;
};

} // namespace app
