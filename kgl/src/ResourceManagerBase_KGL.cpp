/*
 * Holds the import offset for resource ids and fetches resource streams from the current module.
 */
#include "kgl/src/ResourceManagerBase_KGL.h"

#include "kgl/src/ResourceRef_KGL.h"

namespace QV::KGL::DETAIL
{

uint32_t ResourceManagerStatic::s_uResourceImportOffset = 0;
uint32_t ResourceRefBase::s_uResourceImportOffset = 0;

// Keeps both copies equal, so references and table entries shift alike. Tables add the offset
// while being read, so entries already present keep their ids.
void ResourceManagerStatic::setResourceImportOffset(uint32_t offset)
{
    s_uResourceImportOffset = offset;
    ResourceRefBase::setResourceImportOffset(offset);
}

std::unique_ptr<QV::GP::Stream> fetchResource(uint32_t id, const char* type)
{
    QV::UIA::AppModule* module = QV::UIA::AppModule::getCurrentModule();
    if (module == nullptr)
        return nullptr;
    return std::unique_ptr<QV::GP::Stream>(module->getResource(id, type, QV::GP::Endian::eLittleEndian));
}

} // namespace QV::KGL::DETAIL
