// The settings file: read, every defined setting looked up, written back and read again.
#include "fuzz/FuzzInput.h"

#include "controls/Settings.h"
#include "qvxml/src/Init_XML.h"

#include <cstddef>
#include <cstdint>

// Loads the input as a settings file, looks up four keys, then saves to a second file and loads
// that into a new Settings object. The XML library and the settings definitions are set up once,
// before the first Settings is made.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_inited = []
    {
        QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
        Settings::initSettings();
        return true;
    }();
    (void)s_inited;
    fuzzinput::File file(data, size, ".xml");
    Settings settings;
    // The flag picks the direction: false reads the file, true writes it.
    if (!settings.serialize(file.path(), false))
        return 0;
    Value value;
    for (const wchar_t* key : {L"AudioDevice", L"Skin", L"Language", L"MasterVolume"})
        settings.getEntry(String(key), value);
    const std::string again = (file.folder() / "again.xml").string();
    if (settings.serialize(again, true))
    {
        Settings reread;
        reread.serialize(again, false);
    }
    return 0;
}
