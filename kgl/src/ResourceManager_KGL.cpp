/*
 * Builds and tears down the picture manager and the font manager as a pair. The font manager is
 * given a plain pointer to the picture manager, so pictures are set up first and removed last. A
 * failed init goes through deInit, which leaves the object ready for another attempt.
 */
#include "kgl/src/ResourceManager_KGL.h"

#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "kgl/src/ResourceManagerBase_KGL.h"

namespace QV::KGL
{

ResourceManager::ResourceManager() = default;
// Defined here because deleting the two managers needs their full types, which the header only
// declares.
ResourceManager::~ResourceManager() = default;

std::unique_ptr<QV::GP::Stream> ResourceManager::getResource(uint32_t id, const char* type) const
{
    return DETAIL::fetchResource(id, type);
}

bool ResourceManager::init(uint32_t pictureTableID, uint32_t fontTableID)
{
    // A second call ignores its table ids; addResources is the way to merge more tables.
    if (m_bInitialized)
        return true;
    m_pPictureManager = createPictureManager();
    if (m_pPictureManager != nullptr && m_pPictureManager->init(pictureTableID))
    {
        m_pFontManager = createFontManager(m_pPictureManager.get());
        if (m_pFontManager != nullptr && m_pFontManager->init(fontTableID))
            m_bInitialized = true;
    }
    if (!m_bInitialized)
    {
        // deInit returns at once unless this is set, and the half-built managers would then
        // remain.
        m_bInitialized = true;
        deInit();
        return false;
    }
    return true;
}

bool ResourceManager::addResources(uint32_t pictureTableID, uint32_t fontTableID)
{
    if (!m_bInitialized || (pictureTableID == 0 && fontTableID == 0))
        return false;
    bool ok = true;
    // The call stands before "&& ok", so the font table is still merged when the picture table
    // fails.
    if (pictureTableID != 0)
        ok = m_pPictureManager->addResources(pictureTableID) && ok;
    if (fontTableID != 0)
        ok = m_pFontManager->addResources(fontTableID) && ok;
    return ok;
}

void ResourceManager::deInit()
{
    if (!m_bInitialized)
        return;
    // Either manager can be null here when init stopped partway.
    if (m_pFontManager != nullptr)
        m_pFontManager->deInit();
    m_pFontManager.reset();
    if (m_pPictureManager != nullptr)
        m_pPictureManager->deInit();
    m_pPictureManager.reset();
    m_bInitialized = false;
}

void ResourceManager::setResourceImportOffset(uint32_t offset)
{
    DETAIL::ResourceManagerStatic::setResourceImportOffset(offset);
}

std::unique_ptr<PictureManager> ResourceManager::createPictureManager()
{
    return std::make_unique<PictureManager>();
}

std::unique_ptr<FontManager> ResourceManager::createFontManager(PictureManager* pictureManager)
{
    return std::make_unique<FontManager>(pictureManager);
}

} // namespace QV::KGL
