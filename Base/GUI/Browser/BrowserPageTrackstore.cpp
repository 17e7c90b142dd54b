/*
 * Couples a windowless plug-in movie to a form page by translating between two coordinate systems
 * and by timing what the movie is told. Activation attaches a host context to the shop, starts the
 * movie and then works out m_pluginRect, the plug-in area in window coordinates. Drawing adds that
 * rectangle's origin to go from page to window, and repaint requests coming back through the host
 * context subtract it. Resizes are only noted and reach the movie later through the update tick.
 * Searches are flattened into one keyword string and a type.
 */
#include "Base/GUI/Browser/BrowserPageTrackstore.h"

#include "app/api/FrameWindowBase.h"
#include "app/api/IAppBase.h"
#include "collection/SearchExpression.h"
#include "foundation/StringTable.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Forms/FormContainer_KGL.h"
#include "kgl/src/Forms/ManagerContainer_KGL.h"
#include "uia/src/Window.h"
#include "uia/src/draw/Picture.h"

namespace Base::GUI::Browser
{

namespace
{

// Gives null when the frame, its container or a window of the right type is lacking, so the host
// context can be built with a null window.
QV::UIA::Window* windowOf(FrameWindowBase* frame)
{
    QV::KGL::ManagerContainer* container = frame != nullptr ? frame->getManagerContainer() : nullptr;
    return container != nullptr ? dynamic_cast<QV::UIA::Window*>(container->getWindowBase()) : nullptr;
}

} // namespace

DisqoraHostContext::DisqoraHostContext(FrameWindowBase* window, BrowserPageTrackstore* page)
    : QV::UIA::NPH::HostContext(windowOf(window)), m_pPage(page)
{
}

bool DisqoraHostContext::onPluginInvalidate(const QV::GP::Rect* rect)
{
    // A null rectangle stands for the whole page.
    if (m_pPage == nullptr)
        return true;
    if (rect != nullptr)
        m_pPage->invalidatePluginRect(*rect);
    else
        m_pPage->invalidate(0);
    return true;
}

BrowserPageTrackstore::BrowserPageTrackstore(IAppBase* app, SmartPtr<ContentList>& purchased)
    : m_pAppBase(app), m_shop(app, purchased), m_pluginDC(QV::GP::Point(1, 1))
{
    m_pApp = app;
}

BrowserPageTrackstore::~BrowserPageTrackstore()
{
    // The context keeps a bare pointer to this page, so it is detached while the page's members
    // still exist.
    m_shop.attachContext(nullptr);
    m_bContextAttached = false;
}

void BrowserPageTrackstore::preDestroyWindow()
{
    m_shop.attachContext(nullptr);
    m_bContextAttached = false;
}

void BrowserPageTrackstore::resize(QV::GP::Point size)
{
    BrowserComponentBase::resize(size);
    // The movie lays itself out anew at every size it hears of: it hears only the last one of a
    // run of resizes.
    m_pendingSize = size;
    // Each resize restarts the count: one arriving after 30 updates sets it back to 50, so the
    // size goes out on the 50th update after the last resize.
    m_iResizeCountdown = kResizeUpdates;
}

void BrowserPageTrackstore::onUpdate(bool)
{
    // Testing for a positive count first lets it rest at 0, so each run of resizes is reported
    // once.
    if (m_iResizeCountdown > 0 && --m_iResizeCountdown == 0)
        updateTrackstoreShopSize(m_pendingSize);
}

void BrowserPageTrackstore::updateTrackstoreShopSize(const QV::GP::Point& size)
{
    m_shop.sendResizeUI(size);
    // A hidden page passes on the size but keeps its old rectangle; onActivate calls here again
    // once m_bActive is set.
    if (!m_bActive)
        return;
    QV::GP::Rect rect;
    getControlPosition(kPluginArea, rect);
    if (QV::KGL::FormContainer* container = getFormContainer())
        container->translateRectFormToWindow(*this, rect);
    m_pluginRect = rect;
    if (m_bContextAttached && m_shop.getHostContext() != nullptr)
        m_shop.getHostContext()->setClipRect(m_pluginRect);
}

void BrowserPageTrackstore::onActivate(bool active)
{
    m_bActive = active;
    if (active)
    {
        if (!m_bContextAttached)
        {
            auto* context = new DisqoraHostContext(m_pAppBase != nullptr ? m_pAppBase->getMainWindow() : nullptr, this);
            context->m_forwardControlClicks = false;
            // On refusal the context is still the page's to delete, and the flag stays false so
            // that the next activation tries again.
            if (m_shop.attachContext(context))
                m_bContextAttached = true;
            else
                delete context;
        }
        if (m_shop.getMovieState() == 0)
        {
            if (m_shop.start())
            {
                if (m_shop.getHostContext() != nullptr)
                    m_shop.getHostContext()->setClipRect(m_pluginRect);
            }
            else if (auto* label = dynamic_cast<QV::KGL::LabelControl*>(getControl(kLabel)))
                label->setText(static_cast<const char*>(StringTable::get("IDS_LABEL_TRACKSTORE_NOT_AVAIL")));
        }
    }
    m_shop.setActive(active);
    // Must come after m_bActive is set, or the plug-in rectangle and clip would not be renewed. It
    // sends the latest size without waiting for the countdown.
    updateTrackstoreShopSize(m_pendingSize);
}

bool BrowserPageTrackstore::onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region)
{
    QV::UIA::NPH::HostContext* context = m_shop.getHostContext();
    // Without a movie the form with its label shows what there is to say.
    if (!m_bActive || context == nullptr)
        return BrowserComponentBase::onDraw(picture, region);
    m_pluginDC.setSize(QV::GP::Point(picture.getWidth(), picture.getHeight()));
    const QV::GP::Rect& box = region.getBounds();
    // With the plug-in area at (200, 100), a damaged box from (10, 20) to (60, 50) becomes (210,
    // 120) to (260, 150).
    const QV::GP::Rect damaged(box.left() + m_pluginRect.left(), box.top() + m_pluginRect.top(),
                               box.right() + m_pluginRect.left(), box.bottom() + m_pluginRect.top());
    if (context->paintPlugin(m_pluginDC, damaged))
    {
        const QV::GP::Point origin = picture.getOrigin();
        const bool clipping = picture.isClipping();
        const QV::GP::Rect clip = picture.getClipRect();
        // The whole plug-in area is put below, so this clip confines it to the damaged box; the
        // caller's origin and clip are restored afterwards.
        picture.setClipRect(clipping ? QV::GP::Rect::intersection(box, clip) : box);
        if (const QV::UIA::Picture* world = m_pluginDC.getWorld())
        {
            const QV::GP::Rect source(m_pluginRect.left(), m_pluginRect.top(), m_pluginRect.right(),
                                      m_pluginRect.bottom());
            picture.putPicture(0, 0, *world, 0, &source);
        }
        picture.setOrigin(origin);
        if (clipping)
            picture.setClipRect(clip);
        else
            picture.resetClipRect();
    }
    return true;
}

void BrowserPageTrackstore::invalidatePluginRect(const QV::GP::Rect& rect)
{
    QV::GP::Rect local(rect.left() - m_pluginRect.left(), rect.top() - m_pluginRect.top(),
                       rect.right() - m_pluginRect.left(), rect.bottom() - m_pluginRect.top());
    QV::GP::Rect inside = QV::GP::Rect::intersection(local, QV::GP::Rect(0, 0, getSize().x, getSize().y));
    // A request wholly outside the page becomes a plain zero rectangle, whatever coordinates the
    // intersection left.
    if (inside.isEmpty())
        inside = QV::GP::Rect(0, 0, 0, 0);
    invalidateRect(inside);
}

bool BrowserPageTrackstore::search(const SearchExpression& expression)
{
    std::string keyword = static_cast<const char*>(expression.m_text);
    // Chained terms are joined by spaces, "deep" and "house" giving "deep house"; only the first
    // term's attribute picks the type.
    for (const SearchExpression* next = expression.m_next; next != nullptr; next = next->m_next)
        keyword += " " + std::string(static_cast<const char*>(next->m_text));
    const char* type = nullptr;
    switch (expression.m_attribute)
    {
    case SearchExpression::eAttributeAll: type = "all"; break;
    case SearchExpression::eAttributeArtist: type = "artist"; break;
    case SearchExpression::eAttributeTitle: type = "title"; break;
    case SearchExpression::eAttributeRelease: type = "album"; break;
    case SearchExpression::eAttributeLabel: type = "label"; break;
    case SearchExpression::eAttributeRemixer: type = "remixer"; break;
    default: break;
    }
    // An attribute with no store type sends nothing, yet the search still returns true.
    if (type != nullptr)
        m_shop.sendSearch(type, keyword);
    return true;
}

void BrowserPageTrackstore::refresh()
{
    // Reuses the last computed rectangle and does not measure the control again.
    if (m_shop.refresh() && m_shop.getHostContext() != nullptr)
        m_shop.getHostContext()->setClipRect(m_pluginRect);
}

} // namespace Base::GUI::Browser
