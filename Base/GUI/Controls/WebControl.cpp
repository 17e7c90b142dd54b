/*
 * Runs a browser plug-in without a window of its own and copies what it paints into the control's
 * area. openURL drives it: initBrowser makes the host context once, contentTypeOf picks the
 * plug-in from the address's extension, and the context then starts the page. Moves, form changes
 * and visibility go on to the context, and onDraw fetches the picture or, after a failed openURL,
 * draws a text instead. closeBrowser takes it down again, for a failure, onDestroy and the
 * destructor alike.
 */
#include "Base/GUI/Controls/WebControl.h"

#include "foundation/Log.h"
#include "foundation/StringTable.h"
#include "gp/src/Region.h"
#include "kgl/src/Forms/FormContainer_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Forms/ManagerContainer_KGL.h"
#include "uia/src/Window.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <cctype>

namespace Base::GUI::Controls
{

namespace
{

// The extension of the address's path, lower case, query and fragment left out.
std::string extensionOf(const std::string& url)
{
    const std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a host or folder name: "a.b/page" has no extension,
    // while "a.b/page.swf" has "swf".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    // The unsigned char parameter matters: tolower is undefined for the negative values that plain
    // char can give for bytes above 127.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

} // namespace

QV::KGL::Control* WebControl::createControl()
{
    return new WebControlPlugIn();
}

void WebControl::doRegister()
{
    QV::KGL::Control::addControlClass(&WebControl::getClassID, &WebControl::createControl);
}

QV::GP::Rect WebControl::toWindow(const QV::GP::Rect& rect) const
{
    QV::GP::Rect translated = rect;
    if (getForm() != nullptr)
        getForm()->translateRectToWindow(translated);
    return translated;
}

// Sets the flag even when no window was found, in which case createBrowser gets null. The context
// is so made once per control and not again after closeBrowser.
void WebControl::initBrowser()
{
    if (m_browserCreated)
        return;
    QV::UIA::WindowBase* window = nullptr;
    QV::KGL::FormContainer* container = getForm() != nullptr ? getForm()->getFormContainer() : nullptr;
    if (QV::KGL::ManagerContainer* manager = container != nullptr ? container->getManagerContainer() : nullptr)
        window = manager->getWindowBase();
    createBrowser(window);
    m_browserCreated = true;
}

void WebControl::setPosition(const QV::GP::Rect& rect)
{
    QV::KGL::Control::setPosition(rect);
    if (m_browserCreated)
        updateBrowserSize(rect);
}

// The control's rectangle may be unchanged while its place in the window is not, so the clip
// rectangle is worked out anew.
void WebControl::onFormChanged()
{
    QV::KGL::Control::onFormChanged();
    if (m_browserCreated)
        updateBrowserSize(getRect());
}

WebControlPlugIn::~WebControlPlugIn()
{
    closeBrowser();
}

void WebControlPlugIn::closeBrowser()
{
    if (m_context)
    {
        // The running plug-in is closed and its context freed before the library goes, because
        // closing still needs the plug-in's code.
        m_context->closePlugIn();
        m_context.reset();
    }
    QV::UIA::NPH::PlugInManager::UnloadPlugin(m_plugIn);
    m_plugIn = nullptr;
}

std::string WebControlPlugIn::contentTypeOf(const std::string& url)
{
    const std::string ext = extensionOf(url);
    if (ext == "swf")
        return "application/x-shockwave-flash";
    if (ext == "pdf")
        return "application/pdf";
    return "text/html";
}

void WebControlPlugIn::createBrowser(QV::UIA::WindowBase* window)
{
    m_context = std::make_unique<QV::UIA::NPH::HostContext>(dynamic_cast<QV::UIA::Window*>(window));
    QV::GP::FileName folder;
    // The list is filled here and not again, so setPlugInFolder has to come before the first
    // openURL.
    if (!m_plugInFolder.empty() && folder.setFullFromSystemPath(m_plugInFolder, true))
        m_manager.CreatePluginListFrom(folder);
}

bool WebControlPlugIn::openURL(const std::string& url)
{
    initBrowser();
    if (!m_context)
        return false;
    if (m_plugIn == nullptr)
    {
        const std::string type = contentTypeOf(url);
        m_plugIn = m_manager.LoadPluginByContentType(type);
        // A list entry without a library counts as no plug-in; clearing the pointer also keeps
        // closeBrowser from unloading it.
        if (m_plugIn != nullptr && m_plugIn->m_library == nullptr)
            m_plugIn = nullptr;
        if (m_plugIn == nullptr || !m_context->openPlugIn(m_plugIn, true, 0, nullptr, nullptr))
        {
            // Said once; from then on the control shows that nothing can show pages.
            if (!m_bNotAvailable)
                Log::logf(Log::eWarning, String("Web view: no plug-in shows %s"), type.c_str());
            closeBrowser();
            m_bNotAvailable = true;
            invalidate(0);
            return false;
        }
    }
    m_bNotAvailable = false;
    m_context->setClipRect(toWindow(getRect()));
    m_context->m_forwardEvents = isVisible();
    QV::GP::FileName file;
    if (url.rfind("file://", 0) == 0 && file.setFullFromSystemPath(url.substr(7), false))
        m_context->startLocal(file, url.c_str());
    else
        m_context->startRemote(url.c_str());
    invalidate(0);
    return true;
}

void WebControlPlugIn::updateBrowserSize(const QV::GP::Rect& rect)
{
    if (m_context)
        m_context->setClipRect(toWindow(rect));
    // Done without a context too, so that the "not available" text is redrawn at its new place.
    invalidate(0);
}

void WebControlPlugIn::setVisible(bool visible)
{
    WebControl::setVisible(visible);
    // A hidden page hears nothing; it keeps running, as a hidden window's page does.
    if (m_context)
        m_context->m_forwardEvents = visible;
}

void WebControlPlugIn::onInit(QV::KGL::Form* form)
{
    WebControl::onInit(form);
    if (QV::KGL::FontManager* manager = form != nullptr ? form->getFontManager() : nullptr)
        m_font.load(*manager, false);
}

void WebControlPlugIn::onDestroy()
{
    // The window goes with the form: the plug-in must not paint into it any more.
    closeBrowser();
    if (QV::KGL::FontManager* manager = getForm() != nullptr ? getForm()->getFontManager() : nullptr)
        m_font.release(*manager);
    WebControl::onDestroy();
}

// The old font is released under its old id before the new id is set. Without a form only the id
// is stored, and onInit loads the font later.
void WebControlPlugIn::setFontID(uint32_t fontID)
{
    QV::KGL::FontManager* manager = getForm() != nullptr ? getForm()->getFontManager() : nullptr;
    if (manager != nullptr)
        m_font.release(*manager);
    m_font.setID(fontID);
    if (manager != nullptr)
        m_font.load(*manager, false);
    invalidate(0);
}

bool WebControlPlugIn::onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region)
{
    const QV::GP::Rect& r = getRect();
    if (isAvailable())
    {
        // The plug-in paints in window coordinates into a buffer of the picture's size.
        const QV::GP::Rect window = toWindow(r);
        // The size grows to the control's right and bottom edges in the window if they lie beyond
        // the picture: width 800 and edge 820 give 820.
        m_dc.setSize(QV::GP::Point(std::max(picture.getWidth(), window.right()),
                                   std::max(picture.getHeight(), window.bottom())));
        if (m_context->paintPlugin(m_dc, window))
            if (const QV::UIA::Picture* world = m_dc.getWorld())
            {
                const QV::GP::Rect source = window;
                picture.putPicture(r.left(), r.top(), *world, 0, &source);
            }
        return true;
    }
    if (m_bNotAvailable)
        if (QV::KGL::Font* font = m_font.get())
        {
            const char* text = static_cast<const char*>(StringTable::get("IDS_LABEL_TRACKSTORE_NOT_AVAIL"));
            const int width = font->getStringWidth(text, -1);
            const int height = font->getCharHeight();
            // Centred, but never left of or above the control: in a width of 100 a text of 60
            // starts 20 in, while one of 140 starts at 0 and is limited to 100.
            font->draw(picture, r.left() + std::max(0, (r.width() - width) / 2),
                       r.top() + std::max(0, (r.height() - height) / 2), std::min(width, r.width()),
                       std::min(height, r.height()), text);
        }
    return true;
}

} // namespace Base::GUI::Controls
