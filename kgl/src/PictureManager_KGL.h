// Hands out the pictures of a picture table ("PM  ") by id, shared by reference count. The pixels
// come from the module's "XTGA" resource of the id, or from the skin file when one is set.
// User-interface thread only.
#pragma once

#include "kgl/src/ResourceManagerBase_KGL.h"
#include "uia/src/draw/Picture.h"
#include "uia/src/draw/PictureProperties.h"

#include <memory>
#include <string>

namespace QV::GP
{
class IStorage;
}

namespace QV::KGL
{

namespace DETAIL
{

// One table entry: the properties every loaded picture of the id gets, and the picture itself.
class PictureEntry : public ResourceEntry<QV::UIA::Picture>, public QV::UIA::PictureProperties
{
public:
    void setResource(QV::UIA::Picture* picture) override;
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;

    // Each records the value and passes it on to a loaded picture at once.
    void setAlphaChannel(bool on) override;
    void setHorizontalAnimation(bool on) override;
    void setAnimationOrientation(eOrientation orientation) override;
    void setNumAnimations(unsigned int count) override;
    void setVertResizable(bool on) override;
    void setHorzResizable(bool on) override;
    void setFixedTop(int pixels) override;
    void setFixedBottom(int pixels) override;
    void setFixedLeft(int pixels) override;
    void setFixedRight(int pixels) override;

    // No table record has been read: the first load takes the alpha channel from the data.
    bool isAlphaFromData() const { return m_bAlphaFromData; }
    void clearAlphaFromData() { m_bAlphaFromData = false; }

private:
    bool m_bAlphaFromData = true;
};

} // namespace DETAIL

class PictureManager : public DETAIL::ResourceManagerBase<DETAIL::PictureEntry>
{
public:
    // The flag of `allocResource` orders the picture from the module even when a skin is set.

    // True when a skin file is open afterwards. The same path again changes nothing.
    static bool setSkinFile(const std::string& path);

protected:
    QV::UIA::Picture* createAndInitResource(DETAIL::PictureEntry& entry, uint32_t id,
                                            bool flag) const override;
    const char* getResourceType() const override { return "PM  "; }

private:
    static std::string s_skinFilename;
    static std::unique_ptr<QV::GP::IStorage> s_pSkinStorage;
};

} // namespace QV::KGL
