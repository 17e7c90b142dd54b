/*
 * Creates fonts on request from "FNT " resources and lends out the sized TrueType faces those
 * fonts draw with. The base class counts and stores the fonts; createAndInitResource builds a
 * missing one and passes it this manager, through which the font later takes and returns its face.
 * Lifetimes therefore nest: the data managers start after the base and stop after it.
 */
#include "kgl/src/Fonts/FontManager_KGL.h"

#include "kgl/src/Fonts/FontData_KGL.h"

namespace QV::KGL
{

FontManager::FontManager(PictureManager* pictureManager,
                         std::unique_ptr<DETAIL::FontDataManager> fontDataManager,
                         std::unique_ptr<DETAIL::SizedFontDataManager> sizedFontDataManager)
    : m_pPictureManager(pictureManager), m_pFontDataManager(std::move(fontDataManager)),
      m_pSizedFontDataManager(std::move(sizedFontDataManager))
{
    if (m_pFontDataManager == nullptr)
        m_pFontDataManager = std::make_unique<DETAIL::FontDataManager>();
    // The sized manager is built on the font data manager, so that one must exist first.
    if (m_pSizedFontDataManager == nullptr)
        m_pSizedFontDataManager = std::make_unique<DETAIL::SizedFontDataManager>(m_pFontDataManager.get());
}

FontManager::~FontManager()
{
    // Fonts hold faces, and faces hold font data: they go in that order.
    if (isInitialized())
        deInit();
    m_pSizedFontDataManager.reset();
    m_pFontDataManager.reset();
}

bool FontManager::init(uint32_t tableID)
{
    if (!ResourceManagerBase::init(tableID))
        return false;
    m_pFontDataManager->init(0);
    m_pSizedFontDataManager->init(0);
    return true;
}

void FontManager::deInit()
{
    // Fonts first: they give back their faces, which give back their font data.
    ResourceManagerBase::deInit();
    m_pSizedFontDataManager->deInit();
    m_pFontDataManager->deInit();
}

DETAIL::SizedFontData* FontManager::allocFontData(uint32_t fontResourceID, int32_t pixelSize)
{
    // Each call needs a matching releaseFontData with the same id and size, because both form the
    // key.
    return m_pSizedFontDataManager->allocResource(
        DETAIL::SizedFontDataManager::makeKey(fontResourceID, pixelSize), false);
}

bool FontManager::releaseFontData(uint32_t fontResourceID, int32_t pixelSize)
{
    return m_pSizedFontDataManager->releaseResource(
        DETAIL::SizedFontDataManager::makeKey(fontResourceID, pixelSize));
}

Font* FontManager::createAndInitResource(DETAIL::ResourceEntry<Font>&, uint32_t id, bool) const
{
    if (m_pPictureManager == nullptr)
        return nullptr;
    std::unique_ptr<QV::GP::Stream> stream = DETAIL::fetchResource(id, "FNT ");
    if (stream == nullptr)
        return nullptr;
    auto font = std::make_unique<Font>();
    if (!font->read(*stream))
        return nullptr;
    // The result is not checked: a font without glyph fonts is still handed out, and its text
    // drawing does nothing.
    font->init(m_pPictureManager, const_cast<FontManager*>(this));
    return font.release();
}

} // namespace QV::KGL
