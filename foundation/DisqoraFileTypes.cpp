/*
 * Registers the application's audio, playlist, mix, settings and other file types with the file
 * type manager and keeps their handles for use elsewhere. staticInit creates the one instance,
 * whose constructor publishes it through the singleton pointer, and init then registers everything
 * between one beginRegister and one endRegister. staticDeinit goes the other way: deInit gives the
 * whole registration back through its single handle before the object is deleted.
 */
#include "foundation/DisqoraFileTypes.h"

#include "gp/src/FourCharCode.h"

using QV::GP::FileTypeManager;
using QV::GP::fourCC;

DisqoraFileTypes::DisqoraFileTypes()
{
    QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne = this;
}

DisqoraFileTypes::~DisqoraFileTypes()
{
    QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne = nullptr;
}

bool DisqoraFileTypes::staticInit()
{
    // Call this once per staticDeinit: a second object would take over the singleton pointer, and
    // the first could no longer be reached.
    auto* types = new DisqoraFileTypes();
    return types->init();
}

void DisqoraFileTypes::staticDeinit()
{
    DisqoraFileTypes* types = QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne;
    // A shutdown without a start, or a second shutdown, finds null and ends here.
    if (!types)
        return;
    // The destructor does not unregister, and the registration handle lives in the object, so this
    // must come before the delete.
    types->deInit();
    delete types;
    QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne = nullptr;
}

bool DisqoraFileTypes::init()
{
    m_hRegistration = FileTypeManager::beginRegister();

    m_hGroupTracks = FileTypeManager::registerGroup("Track", "Tracks");
    m_hTypeMP3 = FileTypeManager::registerType("MPEG Audio Layer 3", "MPEG Audio Layer 3", "mp3",
                                               fourCC("MP3 "), m_hGroupTracks);
    // Four-character codes are compared with case and padding, so these spellings are registered
    // beside the "MP3 " given above.
    for (QV::GP::FileTypeMacMagic code : {fourCC("Mp3 "), fourCC("mp3 "), fourCC("MPG3"), fourCC("MPEG")})
        FileTypeManager::registerMacMagicForType(code, m_hTypeMP3);
    m_hTypeAAC =
        FileTypeManager::registerType("MPEG AAC", "MPEG4 AAC", "mp4", fourCC("mpg4"), m_hGroupTracks);
    // One type answers to both extensions, so mp4 and M4A files share the handle m_hTypeAAC.
    FileTypeManager::registerExtensionForType("M4A", m_hTypeAAC);
    FileTypeManager::registerMacMagicForType(fourCC("M4A "), m_hTypeAAC);
    // AIFF and WAV are standard types that exist already; they are looked up and only added to the
    // track group, not registered a second time.
    m_hTypeAIFF = FileTypeManager::getStdType(QV::GP::eFT_AIFF);
    FileTypeManager::registerTypeInGroup(m_hTypeAIFF, m_hGroupTracks);
    m_hTypeWAV = FileTypeManager::getStdType(QV::GP::eFT_WAV);
    FileTypeManager::registerTypeInGroup(m_hTypeWAV, m_hGroupTracks);
    m_hTypeWMA = FileTypeManager::registerType("Windows Media Audio", "Windows Media Audio", "wma",
                                               fourCC("WMA "), m_hGroupTracks);
    m_hTypeFLAC = FileTypeManager::registerType("FLAC Free Lossless Audio Codec", "FLAC ", "flac",
                                                fourCC("flac"), m_hGroupTracks);
    m_hTypeOgg =
        FileTypeManager::registerType("Ogg Vorbis", "Ogg Vorbis", "ogg", fourCC("OGG "), m_hGroupTracks);
    m_hTypeCDA =
        FileTypeManager::registerType("CDA CD Audio", "CDA CD Audio", "cda", fourCC("CDA "), m_hGroupTracks);

    m_hGroupPlaylists = FileTypeManager::registerGroup("Playlist", "Playlists");
    m_hTypeQRB = FileTypeManager::registerType("QRB Disqora Playlist", "QRB Disqora Playlists", "qrb",
                                               fourCC("QRB "), m_hGroupPlaylists);
    m_hTypeM3U = FileTypeManager::registerType("M3U Playlist", "M3U Playlists", "m3u", fourCC("M3U "),
                                               m_hGroupPlaylists);
    // A group holding this single type, beside its place among the playlists, lets it be picked
    // alone. The QRW type below is handled the same way.
    m_hGroupQRB = FileTypeManager::registerGroup("QRB Disqora Playlist", "QRB Disqora Playlists");
    FileTypeManager::registerTypeInGroup(m_hTypeQRB, m_hGroupQRB);
    m_hTypeQRW = FileTypeManager::registerType("QRW Disqora Mix", "QRW Disqora Mixes", "qrw", fourCC("QRW "),
                                               m_hGroupPlaylists);
    m_hGroupQRW = FileTypeManager::registerGroup("QRW Disqora Mix", "QRW Disqora Mixes");
    FileTypeManager::registerTypeInGroup(m_hTypeQRW, m_hGroupQRW);

    m_hGroupQKS =
        FileTypeManager::registerGroup("QKS Disqora Controller Setting", "QKS Disqora Controller Settings");
    m_hTypeQKS =
        FileTypeManager::registerType("QKS Disqora Controller Setting", "QKS Disqora Controller Settings",
                                      "qks", fourCC("QKS "), m_hGroupQKS);
    // This type and the three after it are registered without a group.
    m_hTypeStripe = FileTypeManager::registerType("STR Disqora Stripe File", "STR Disqora Stripe Files",
                                                  "str", fourCC("STR "));
    m_hTypeLog =
        FileTypeManager::registerType("Disqora Log File", "Disqora Log Files", "log", fourCC("DLOG"));
    m_hTypeHTML = FileTypeManager::registerType("HTML File", "HTML Files", "html", fourCC("HTML"));
    m_hTypeSWF = FileTypeManager::registerType("SWF File", "SWF Files", "swf", fourCC("SWF "));

    FileTypeManager::endRegister(m_hRegistration);
    return true;
}

void DisqoraFileTypes::deInit()
{
    FileTypeManager::unregister(m_hRegistration);
}
