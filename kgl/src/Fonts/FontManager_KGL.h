// Hands out the fonts of a font table ("FM  ") by id, shared by reference count, and owns the two
// managers of TrueType font data. User-interface thread only.
#pragma once

#include "kgl/src/Fonts/FontData_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/ResourceManagerBase_KGL.h"

#include <memory>

namespace QV::KGL
{

class PictureManager;

class FontManager : public DETAIL::ResourceManagerBase<DETAIL::ResourceEntry<Font>>
{
public:
    // Makes the font-data managers that are not given; it owns both either way.
    explicit FontManager(PictureManager* pictureManager,
                         std::unique_ptr<DETAIL::FontDataManager> fontDataManager = nullptr,
                         std::unique_ptr<DETAIL::SizedFontDataManager> sizedFontDataManager = nullptr);
    ~FontManager() override;

    bool init(uint32_t tableID) override;
    void deInit() override;

    // The face of the font data id (below 2^24) at the pixel size (below 256); one count each.
    DETAIL::SizedFontData* allocFontData(uint32_t fontResourceID, int32_t pixelSize);
    bool releaseFontData(uint32_t fontResourceID, int32_t pixelSize);

    PictureManager* getPictureManager() const { return m_pPictureManager; }
    DETAIL::FontDataManager* getFontDataManager() const { return m_pFontDataManager.get(); }
    DETAIL::SizedFontDataManager* getSizedFontDataManager() const { return m_pSizedFontDataManager.get(); }

protected:
    Font* createAndInitResource(DETAIL::ResourceEntry<Font>& entry, uint32_t id, bool flag) const override;
    const char* getResourceType() const override { return "FM  "; }

private:
    PictureManager* m_pPictureManager;
    std::unique_ptr<DETAIL::FontDataManager> m_pFontDataManager;
    std::unique_ptr<DETAIL::SizedFontDataManager> m_pSizedFontDataManager;
};

} // namespace QV::KGL
