// The application's own file types and groups, registered in one registration that stands
// from staticInit to staticDeinit. Main thread only.
#pragma once

#include "foundation/Singleton.h"
#include "gp/src/FileTypeManager.h"

class DisqoraFileTypes
{
public:
    DisqoraFileTypes();
    ~DisqoraFileTypes();
    DisqoraFileTypes(const DisqoraFileTypes&) = delete;
    DisqoraFileTypes& operator=(const DisqoraFileTypes&) = delete;

    // After the foundation library has started; staticDeinit before it ends, so that the
    // standard registration below this one can still be undone.
    static bool staticInit();
    static void staticDeinit();

    bool init();
    void deInit();

    QV::GP::FileTypeManager::RegistrationHandle m_hRegistration;
    QV::GP::FileTypeGroupHandle m_hGroupTracks;
    QV::GP::FileTypeHandle m_hTypeMP3 = nullptr;
    QV::GP::FileTypeHandle m_hTypeAAC = nullptr;
    QV::GP::FileTypeHandle m_hTypeWAV = nullptr;
    QV::GP::FileTypeHandle m_hTypeWMA = nullptr;
    QV::GP::FileTypeHandle m_hTypeAIFF = nullptr;
    QV::GP::FileTypeHandle m_hTypeFLAC = nullptr;
    QV::GP::FileTypeHandle m_hTypeOgg = nullptr;
    QV::GP::FileTypeHandle m_hTypeCDA = nullptr;
    QV::GP::FileTypeGroupHandle m_hGroupPlaylists;
    QV::GP::FileTypeHandle m_hTypeQRB = nullptr;
    QV::GP::FileTypeHandle m_hTypeM3U = nullptr;
    QV::GP::FileTypeGroupHandle m_hGroupQRB;
    QV::GP::FileTypeHandle m_hTypeQRW = nullptr;
    QV::GP::FileTypeGroupHandle m_hGroupQRW;
    QV::GP::FileTypeHandle m_hTypeQKS = nullptr;
    QV::GP::FileTypeGroupHandle m_hGroupQKS;
    QV::GP::FileTypeHandle m_hTypeStripe = nullptr;
    QV::GP::FileTypeHandle m_hTypeLog = nullptr;
    QV::GP::FileTypeHandle m_hTypeHTML = nullptr;
    QV::GP::FileTypeHandle m_hTypeSWF = nullptr;
};
