/*
 * Loads pictures on demand, from the module's resources or from one skin file shared by all
 * managers, and gives each the properties kept in its table entry. The base class's allocResource
 * calls createAndInitResource to decode the pixels, then setResource to copy the properties over.
 * The entry outlives its picture, so a later reload gets the same settings.
 */
#include "kgl/src/PictureManager_KGL.h"

#include "gp/src/FileName.h"
#include "gp/src/FileStorage.h"
#include "kgl/src/SkinStream_KGL.h"

namespace QV::KGL
{

std::string PictureManager::s_skinFilename;
std::unique_ptr<QV::GP::IStorage> PictureManager::s_pSkinStorage;

namespace DETAIL
{

// Takes ownership of the picture but does not delete an earlier one, so the entry must hold none;
// allocResource calls it only then.
void PictureEntry::setResource(QV::UIA::Picture* picture)
{
    m_pResource = picture;
    if (picture == nullptr)
        return;
    picture->setAlphaChannel(m_bAlphaChannel);
    picture->setAnimationOrientation(m_eOrientation);
    picture->setNumAnimations(m_uNumAnimations);
    picture->setVertResizable(isVertResizable());
    picture->setHorzResizable(isHorzResizable());
    picture->setFixedTop(m_iFixedTop);
    picture->setFixedBottom(m_iFixedBottom);
    picture->setFixedLeft(m_iFixedLeft);
    picture->setFixedRight(m_iFixedRight);
}

// A table record settles the alpha setting, so the flag is cleared and the first load does not
// replace it with what the data says.
bool PictureEntry::read(QV::GP::Stream& stream)
{
    m_bAlphaFromData = false;
    return QV::UIA::PictureProperties::read(stream);
}

bool PictureEntry::write(QV::GP::Stream& stream)
{
    return QV::UIA::PictureProperties::write(stream);
}

// Like the setters below, stores the value in the entry even when no picture is loaded;
// setResource applies it at the next load.
void PictureEntry::setAlphaChannel(bool on)
{
    PictureProperties::setAlphaChannel(on);
    if (m_pResource != nullptr)
        m_pResource->setAlphaChannel(on);
}

void PictureEntry::setHorizontalAnimation(bool on)
{
    PictureProperties::setHorizontalAnimation(on);
    if (m_pResource != nullptr)
        m_pResource->setHorizontalAnimation(on);
}

void PictureEntry::setAnimationOrientation(eOrientation orientation)
{
    PictureProperties::setAnimationOrientation(orientation);
    if (m_pResource != nullptr)
        m_pResource->setAnimationOrientation(orientation);
}

void PictureEntry::setNumAnimations(unsigned int count)
{
    PictureProperties::setNumAnimations(count);
    if (m_pResource != nullptr)
        m_pResource->setNumAnimations(count);
}

void PictureEntry::setVertResizable(bool on)
{
    PictureProperties::setVertResizable(on);
    if (m_pResource != nullptr)
        m_pResource->setVertResizable(on);
}

void PictureEntry::setHorzResizable(bool on)
{
    PictureProperties::setHorzResizable(on);
    if (m_pResource != nullptr)
        m_pResource->setHorzResizable(on);
}

void PictureEntry::setFixedTop(int pixels)
{
    PictureProperties::setFixedTop(pixels);
    if (m_pResource != nullptr)
        m_pResource->setFixedTop(pixels);
}

void PictureEntry::setFixedBottom(int pixels)
{
    PictureProperties::setFixedBottom(pixels);
    if (m_pResource != nullptr)
        m_pResource->setFixedBottom(pixels);
}

void PictureEntry::setFixedLeft(int pixels)
{
    PictureProperties::setFixedLeft(pixels);
    if (m_pResource != nullptr)
        m_pResource->setFixedLeft(pixels);
}

void PictureEntry::setFixedRight(int pixels)
{
    PictureProperties::setFixedRight(pixels);
    if (m_pResource != nullptr)
        m_pResource->setFixedRight(pixels);
}

} // namespace DETAIL

QV::UIA::Picture* PictureManager::createAndInitResource(DETAIL::PictureEntry& entry, uint32_t id,
                                                        bool flag) const
{
    auto picture = std::make_unique<QV::UIA::Picture>();
    const auto anyOrientation = static_cast<QV::UIA::PictureProperties::eOrientation>(0);
    bool ok = false;
    if (flag || s_pSkinStorage == nullptr)
    {
        std::unique_ptr<QV::GP::Stream> stream = DETAIL::fetchResource(id, "XTGA");
        ok = stream != nullptr && picture->readTGA(*stream, anyOrientation, entry.isAlphaFromData());
    }
    else
    {
        // A skin that lacks the picture gives none: there is no fall-back to the module.
        SkinStream skin(s_pSkinStorage.get());
        // The seek places the stream at the picture, so it must succeed before decoding starts.
        ok = skin.seekToPicture(id) && picture->readTGA(skin, anyOrientation, false);
    }
    if (!ok)
        return nullptr;
    // Must happen before setResource, which would otherwise put the entry's earlier alpha value
    // over the one found in the data. Clearing the flag makes later loads use the recorded value.
    if (entry.isAlphaFromData())
    {
        entry.setAlphaChannel(picture->hasAlphaChannel());
        entry.clearAlphaFromData();
    }
    return picture.release();
}

bool PictureManager::setSkinFile(const std::string& path)
{
    // A path that failed to open is remembered too, so repeating it returns false without another
    // try.
    if (path == s_skinFilename)
        return s_pSkinStorage != nullptr;
    s_skinFilename = path;
    // The old skin is dropped before the new one opens, so after a failure pictures load from the
    // module. Pictures already loaded are not replaced.
    s_pSkinStorage.reset();
    auto storage = std::make_unique<QV::GP::FileStorage>();
    if (!storage->open(QV::GP::FileName(path), QV::GP::IStorage::eAccessRead))
        return false;
    s_pSkinStorage = std::move(storage);
    return true;
}

} // namespace QV::KGL
