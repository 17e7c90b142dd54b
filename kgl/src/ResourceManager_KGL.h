// The object forms, windows and dialogs are given: it hands out form records and owns one picture
// manager and one font manager, each built from its table resource. User-interface thread only.
#pragma once

#include "gp/src/Stream.h"

#include <cstdint>
#include <memory>

namespace QV::KGL
{

class PictureManager;
class FontManager;

class ResourceManager
{
public:
    ResourceManager();
    // Releases nothing: owners call deInit first.
    virtual ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    static const char* getFormResourceType() { return "FRM "; }
    // The type this manager's forms are read under: "FRM " unless a manager keeps forms of its own
    // whose ids the application's forms also use (the audio host's setup dialog, "FRMA").
    void setFormType(const char* type) { m_pFormType = type; }
    const char* getFormType() const { return m_pFormType; }
    static const char* getPictureResourceType() { return "PM  "; }
    static const char* getFontResourceType() { return "FM  "; }

    // A new stream (the caller owns it) over the module's resource of that id and type, or null.
    virtual std::unique_ptr<QV::GP::Stream> getResource(uint32_t id, const char* type) const;

    // True at once when initialised already; on failure whatever was made is deleted again.
    virtual bool init(uint32_t pictureTableID, uint32_t fontTableID);
    // Merges further tables; false unless initialised and every non-zero table merged.
    virtual bool addResources(uint32_t pictureTableID, uint32_t fontTableID);
    virtual void deInit();

    PictureManager* getPictureManager() const { return m_pPictureManager.get(); }
    FontManager* getFontManager() const { return m_pFontManager.get(); }
    bool isInitialized() const { return m_bInitialized; }

    static void setResourceImportOffset(uint32_t offset);

protected:
    virtual std::unique_ptr<PictureManager> createPictureManager();
    virtual std::unique_ptr<FontManager> createFontManager(PictureManager* pictureManager);

private:
    bool m_bInitialized = false;
    const char* m_pFormType = getFormResourceType();
    std::unique_ptr<PictureManager> m_pPictureManager;
    // Declared after the picture manager so that it goes first: its fonts hold pictures.
    std::unique_ptr<FontManager> m_pFontManager;
};

} // namespace QV::KGL
