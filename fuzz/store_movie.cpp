// The store movie's calls into the program: the input, split at its first byte into the function
// it names and the text it passes (an XML element per call), reaches PreviewTrack, AddToDownloadList,
// FlushCommands, EditBegin, EditEnd and AddToHistory as the movie's script would call them. Every
// address goes to a closed port on 127.0.0.1 through a proxy, so nothing leaves the machine; a
// purchase never writes outside the store folder.
#include "fuzz/FuzzInput.h"
#include "fuzz/TagApp.h"

#include "controls/Settings.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Singleton.h"
#include "store/TrackstoreShop.h"
#include "uia/src/plugin/BrowserFunctions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{

class StoreApp : public fuzzinput::TagApp
{
public:
    Settings* getSettings() override { return &m_settings; }
    DisqoraFileTypes* getFileTypes() override { return QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne; }
    SmartPtr<ContentList> getCollectionList() override { return m_collection; }
    bool streamPreviewURL(int, const char*, const QV::GP::FileName&, SmartPtr<ContentEntry>&) override { return true; }
    Settings m_settings;
    SmartPtr<ContentList> m_collection;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_inited = []
    {
        fuzzinput::TagApp statics; // the statics every track needs
        DisqoraFileTypes::staticInit();
        Settings::initSettings();
        for (int type = 0; type < 4; ++type)
        {
            QV::UIA::ProtocolClient::s_ProxyData[type].m_eMode = QV::UIA::ProtocolClient::eProxyCustom;
            std::strcpy(QV::UIA::ProtocolClient::s_ProxyData[type].m_szHost, "127.0.0.1");
            QV::UIA::ProtocolClient::s_ProxyData[type].m_uPort = 1;
        }
        return true;
    }();
    (void)s_inited;
    if (size == 0)
        return 0;
    static const char* const functions[] = {"PreviewTrack", "AddToDownloadList", "FlushCommands",
                                            "EditBegin",    "EditEnd",           "AddToHistory"};
    fuzzinput::File folder(data, 0, ".unused");
    const std::filesystem::path storeFolder = folder.folder() / "Trackstore";
    std::filesystem::create_directories(storeFolder);
    StoreApp app;
    app.m_settings.setEntry(String("Browser.Dir.Trackstore"),
                            Value(String(QV::GP::FileName::POSIX2HFSPath(storeFolder.string() + "/").c_str())), true);
    SmartPtr<ContentCollectionManager> manager(new ContentCollectionManager(&app));
    SmartPtr<ContentCollection> none;
    app.m_collection = ContentList::create(&app, eContentListTypeList, manager, none);
    SmartPtr<ContentList> purchased = ContentList::create(&app, eContentListTypeList, manager, none);
    {
        store::TrackstoreShop shop(&app, purchased);
        // Each call: a function byte, then its text up to the next zero byte.
        for (size_t at = 0; at < size;)
        {
            const char* function = functions[data[at] % (sizeof functions / sizeof functions[0])];
            const size_t start = at + 1;
            size_t end = start;
            while (end < size && data[end] != 0)
                ++end;
            const std::string argument(reinterpret_cast<const char*>(data) + start, end - start);
            at = end + 1;
            if (const auto* entry = shop.findFunction(NPN_GetStringIdentifier(function)))
            {
                NPVariant arg{};
                arg.type = NPVariantType_String;
                arg.value.stringValue = {argument.c_str(), static_cast<uint32_t>(argument.size())};
                (*entry)(&shop, &arg, 1);
            }
        }
        std::vector<String> texts;
        shop.getDownloadInfo(texts);
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.folder()))
        if (entry.path().string().rfind(storeFolder.string(), 0) != 0 && entry.path() != folder.path())
            std::abort(); // a purchase written outside the store folder
    return 0;
}
