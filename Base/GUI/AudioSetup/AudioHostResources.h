// The resource manager of the audio host's setup dialog: the dialogs' pictures and fonts (tables
// 5000) and forms read under the type "FRMA", so that the dialog's form ids (5001 to 5011), which
// the application's own forms also use, never meet them. The fonts are held and styled as the
// application's dialogs style theirs. User-interface thread only.
#pragma once

#include "kgl/src/ResourceManager_KGL.h"

#include <cstdint>
#include <vector>

namespace Base::GUI::AudioSetup
{

class AudioHostResources
{
public:
    static constexpr const char* c_pFormType = "FRMA";
    static constexpr uint32_t c_uTable = 5000;

    AudioHostResources() = default;
    ~AudioHostResources() { deInit(); }
    AudioHostResources(const AudioHostResources&) = delete;
    AudioHostResources& operator=(const AudioHostResources&) = delete;

    // False, logged, when the tables cannot be loaded (no skin container registered).
    bool init();
    void deInit();
    QV::KGL::ResourceManager* get() { return m_manager.isInitialized() ? &m_manager : nullptr; }

private:
    QV::KGL::ResourceManager m_manager;
    std::vector<uint32_t> m_heldFonts;
};

} // namespace Base::GUI::AudioSetup
