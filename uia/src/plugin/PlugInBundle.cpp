/*
 * Takes package type, executable path and MIME types from a bundle's manifest, and tests
 * separately whether a file begins like a 64-bit little-endian ELF image.
 */
#include "uia/src/plugin/PlugInBundle.h"

#include "foundation/Log.h"
#include "platform/process/BundleManifest.h"

#include <cstdio>

namespace QV::UIA::NPH
{

// The members change only after the manifest was read, so a failure keeps their earlier values; it
// is logged only when a reason was given.
bool PlugInBundle::read(const std::string& bundlePath)
{
    plat::BundleManifest manifest;
    std::string reason;
    if (!plat::readBundleManifest(bundlePath, manifest, reason))
    {
        if (!reason.empty())
            Log::warnf("Plug-in bundle %s: %s", bundlePath.c_str(), reason.c_str());
        return false;
    }
    m_packageType = manifest.packageType;
    m_executablePath = manifest.executablePath;
    m_mimeTypes = manifest.mimeTypes;
    return true;
}

bool PlugInBundle::isPlugInPackage() const
{
    return m_packageType == "BRPL" || m_packageType == "IEPL" || m_packageType == "NSPL";
}

// A file shorter than six bytes fails through the count. Processor type and exported entries are
// not examined, so loading can still fail.
bool IsLoadablePlugin(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char head[6] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // ELF magic, class 2 (64-bit), data 1 (little-endian).
    return got == sizeof head && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F' &&
           head[4] == 2 && head[5] == 1;
}

} // namespace QV::UIA::NPH
