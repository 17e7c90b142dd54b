// disqora-preview: draws a form of a resource container into a PNG file, for review.
//   disqora-preview <container file> [audio-host/]<form id> <png file> [<picture table> <font table>]
// Without tables the form's usual ones are taken (see defaultTableFor); "audio-host/" picks the
// audio host's setup forms, stored under their own type.
#include "gp/src/Common/Init_GP.h"
#include "kgl/src/Lib_KGL.h"
#include "qvxml/src/Init_XML.h"
#include "tools/FormPreview.h"
#include "uia/src/AppModule.h"
#include "uia/src/draw/ResourceMap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{

// The least a module needs to be constructed, since init and deInit are pure virtual in the base.
// It has no application and serves only to register the container.
class PreviewModule : public QV::UIA::AppModule
{
public:
    bool init() override { return true; }
    void deInit(bool) override {}
};

// Accepts text only if strtoul consumes all of it and the result fits 32 bits, which matters where
// unsigned long is wider. value is written even when the answer is false.
bool number(const char* text, uint32_t& value)
{
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    value = static_cast<uint32_t>(v);
    return end != text && *end == '\0' && v <= 0xFFFFFFFFul;
}

} // namespace

// Exit status is 2 for bad arguments, 1 when reading, drawing or writing fails, and 0 on success.
int main(int argc, char** argv)
{
    uint32_t formID = 0;
    uint32_t pictureTable = 0;
    uint32_t fontTable = 0;
    const char* formType = QV::KGL::ResourceManager::getFormResourceType();
    constexpr const char* audioHost = "audio-host/";
    // This runs before the argument count is fully checked, so it makes sure itself that argv[2]
    // exists.
    if (argc >= 3 && std::strncmp(argv[2], audioHost, std::strlen(audioHost)) == 0)
    {
        // Steps past the prefix so that audio-host/12 reaches number as 12.
        argv[2] += std::strlen(audioHost);
        formType = "FRMA";
    }
    // The two tables are given together or not at all, hence four or six arguments and never five.
    if ((argc != 4 && argc != 6) || !number(argv[2], formID) ||
        (argc == 6 && (!number(argv[4], pictureTable) || !number(argv[5], fontTable))))
    {
        std::fprintf(stderr,
                     "usage: %s <container file> [audio-host/]<form id> <png file> [<picture table> <font table>]\n",
                     argv[0]);
        return 2;
    }
    if (argc == 4)
        pictureTable = fontTable = tools::defaultTableFor(formID);
    // An absolute path has a parent folder even when the argument is a bare file name.
    const std::filesystem::path container = std::filesystem::absolute(argv[1]);
    if (container.extension() != ".vrc")
    {
        std::fprintf(stderr, "disqora-preview: %s is not a .vrc container\n", argv[1]);
        return 2;
    }
    // Registration takes a name without folder or extension, so the folder travels through the
    // environment: /tmp/skin.vrc becomes folder /tmp and name skin. It replaces a value already
    // set.
    setenv("DISQORA_RESOURCES", container.parent_path().c_str(), 1);
    QV::GP::Lib::init(0x1050001, 69);
    QV::KGL::Lib::init(QV::KGL::Lib::getCompiledVersion(), QV::KGL::Lib::getCompiledFlavour());
    int status = 0;
    {
        // This block ends the lives of the module and the picture before the libraries are shut
        // down below.
        PreviewModule module;
        QV::UIA::Picture picture;
        tools::PreviewResult result;
        std::string error;
        if (!module.registerResourceContainer(container.stem().c_str()))
        {
            std::fprintf(stderr, "disqora-preview: %s cannot be read\n", container.c_str());
            status = 1;
        }
        else if (!tools::renderForm(formID, pictureTable, fontTable, picture, result, error, formType))
        {
            std::fprintf(stderr, "disqora-preview: %s\n", error.c_str());
            status = 1;
        }
        else if (!tools::writePNG(argv[3], picture))
        {
            std::fprintf(stderr, "disqora-preview: %s cannot be written\n", argv[3]);
            status = 1;
        }
        else
            std::printf("form %u: %dx%d, %zu controls -> %s\n", formID, picture.getWidth(),
                        picture.getHeight(), result.controls.size(), argv[3]);
        // The map is process-wide and would outlive this block, so it is emptied while the
        // libraries are still up.
        QV::UIA::s_theResourceMap.clear();
    }
    QV::KGL::Lib::deInit();
    QV::GP::Lib::deInit();
    return status;
}
