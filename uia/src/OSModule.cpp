/*
 * Ties a bundle to a name and a use count, and reads its version and function addresses on demand.
 * create() fills the fields and reset() empties them; the version queries load the resource afresh
 * on each call through one shared loader and check its length before reading a byte.
 */
#include "uia/src/OSModule.h"

#include "gp/src/FileTypeManager.h"
#include "platform/process/Bundle.h"

#include <algorithm>
#include <vector>

namespace QV::UIA
{

void OSModule::create(const void* bundle, const QV::GP::FileName& name)
{
    m_pBundle = static_cast<const plat::Bundle*>(bundle);
    m_iUseCount = 1;
    m_fileName = name;
    // Only an empty name is replaced by the bundle's folder; it stays empty when there is no
    // bundle or no folder.
    if (!name.getFull().empty())
        return;
    QV::GP::FileTypeManager::init();
    if (m_pBundle != nullptr && !m_pBundle->folder.empty())
        m_fileName.setFullFromSystemPath(m_pBundle->folder, true);
}

void OSModule::reset()
{
    m_pBundle = nullptr;
    m_iUseCount = 0;
    m_fileName = QV::GP::FileName();
}

namespace
{

// The bundle's version resource ('vers' 1); without a bundle, that of the module whose resources
// are open.
bool loadVersionResource(const plat::Bundle* bundle, std::vector<unsigned char>& data)
{
    constexpr uint32_t kVersionType = ('v' << 24) | ('e' << 16) | ('r' << 8) | 's';
    return plat::loadResource(bundle != nullptr ? &bundle->resources : nullptr, kVersionType, 1, data);
}

} // namespace

int OSModule::getVersion() const
{
    std::vector<unsigned char> data;
    if (!loadVersionResource(m_pBundle, data) || data.size() < 2)
        return 0;
    // Bytes 3 and 0x12 give 0x30012, so versions compare as plain integers.
    return (data[0] << 16) | data[1];
}

void* OSModule::getEntryPoint(const char* name) const
{
    return name != nullptr ? plat::bundleSymbol(m_pBundle, name) : nullptr;
}

bool OSModule::getVersionInfo(std::string& text) const
{
    std::vector<unsigned char> data;
    if (!loadVersionResource(m_pBundle, data) || data.size() <= 5)
    {
        text += "?.??.???";
        return false;
    }
    // The short version text: a length byte at offset 6 and its characters, kept inside the data.
    const size_t length = data.size() > 6 ? std::min<size_t>(data[6], data.size() - 7) : 0;
    // With exactly 6 bytes both ends clamp to the end of the data: the text is empty, yet the
    // answer is true.
    const std::string version(data.begin() + std::min<size_t>(7, data.size()),
                              data.begin() + std::min<size_t>(7, data.size()) + length);
    const size_t blank = version.find_last_of(' ');
    // "Demo 2.5.1" appends "2.5.1"; a text ending in a blank appends nothing.
    text += blank == std::string::npos ? version : version.substr(blank + 1);
    return true;
}

} // namespace QV::UIA
