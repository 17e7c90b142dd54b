// The form record and its control entries: readers of every version and the writer twins.
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Lib_KGL.h"
#include "kgl/src/RecordIO_KGL.h"

#include <memory>

namespace QV::KGL
{

namespace
{

// The smallest control entry: new layout entry version, id, two empty class ids and a record
// version (the old layout's five words and record version are larger).
constexpr uint32_t kMinControlEntryBytes = 20;

// The last component of an old class name given as a path, whichever separator it uses.
std::string lastPathComponent(const std::string& path)
{
    // Without a separator the whole name stands, so "Button" stays as it is, while "a/b:Button" is
    // cut after its last separator, the colon, and gives "Button" too.
    const size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

// Reads the fields in the order write stores them. A failure can leave the form partly filled;
// create then empties it again.
bool Form::read(QV::GP::Stream& stream)
{
    const uint32_t version = stream.readU32();
    if (!DETAIL::isStreamGood(stream))
        return false;
    if (version > 5)
        return DETAIL::rejectRecordVersion("kgl/src/Forms/Form_KGL", "Invalid Form resource version!",
                                           version);
    if (version == 1)
    {
        const uint32_t pictureID = stream.readU32();
        if (!DETAIL::isStreamGood(stream))
            return false;
        // These setters run init when they change something, which already marks the form
        // initialized. addControl then introduces each control read below, and the init at the end
        // of create does not introduce them a second time.
        setBackgroundDrawMode(eDrawModePicture);
        setBackgroundPictureID(pictureID);
    }
    else if (!m_background.read(stream))
    {
        return false;
    }
    if (version >= 3)
    {
        const int32_t width = DETAIL::readBoundedS32(stream);
        const int32_t height = DETAIL::readBoundedS32(stream);
        m_size = QV::GP::Point(width, height);
    }
    if (version == 5)
    {
        m_bResizable = stream.readU8() != 0;
        if (m_bResizable)
        {
            const int32_t width = DETAIL::readBoundedS32(stream);
            const int32_t height = DETAIL::readBoundedS32(stream);
            m_minimumSize = QV::GP::Point(width, height);
            // The optimal size is not stored, so the form's size serves for it. For a form that
            // cannot be resized, init sets both the minimum and the optimal size.
            m_optimalSize = m_size;
        }
    }
    // A negative count turns into a huge unsigned one, -1 into 4294967295, so the one size check
    // below covers it as well.
    const uint32_t count = static_cast<uint32_t>(stream.readS32());
    removeAllControls();
    if (!DETAIL::isStreamGood(stream) || !DETAIL::countFits(stream, count, kMinControlEntryBytes))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!readControl(stream, version <= 3))
            return false;
    return DETAIL::isStreamGood(stream);
}

bool Form::readControl(QV::GP::Stream& stream, bool oldLayout)
{
    std::unique_ptr<Control> control;
    uint32_t id = 0;
    QV::GP::Rect rect;
    std::string customClassID;
    if (oldLayout)
    {
        id = stream.readU32();
        rect.lt.x = DETAIL::readBoundedS32(stream);
        rect.lt.y = DETAIL::readBoundedS32(stream);
        rect.rb.x = DETAIL::readBoundedS32(stream);
        rect.rb.y = DETAIL::readBoundedS32(stream);
        if (!DETAIL::isStreamGood(stream))
            return false;
        QV::GP::IStorage* storage = stream.getStorage();
        // The control's record starts here with its version and class name. Both are read ahead
        // only to choose the class; the seek below goes back so that the control reads its record
        // from the first byte.
        const int start = storage->getPos();
        const uint32_t recordVersion = stream.readU32();
        const std::unique_ptr<char[]> name(stream.readShortCString());
        if (!DETAIL::isStreamGood(stream) || name == nullptr)
            return false;
        const std::string className =
            recordVersion <= 3 ? lastPathComponent(name.get()) : std::string(name.get());
        control.reset(Control::createObject(className.c_str()));
        storage->seek(start, QV::GP::IStorage::eSeekFromStart);
    }
    else
    {
        stream.readU32();
        id = stream.readU32();
        std::string classID;
        if (!DETAIL::readBoundedString(stream, classID) || !DETAIL::readBoundedString(stream, customClassID))
            return false;
        // The custom class is tried first and the plain class is the fallback when it cannot be
        // made. The custom name is kept on the control either way, so that writing the form again
        // does not lose it.
        if (!customClassID.empty())
            control.reset(Control::createObject(customClassID.c_str()));
        if (control == nullptr)
            control.reset(Control::createObject(classID.c_str()));
        if (control != nullptr && !customClassID.empty())
            control->setCustomClassName(customClassID);
    }
    if (control == nullptr || !control->read(stream))
        return false;
    control->setID(id);
    // Only the old layout holds the rectangle in the entry, and it is applied after the control's
    // own read so that it has the last word.
    if (oldLayout)
        control->setPosition(rect);
    // Ownership passes to the form here; on the earlier returns the unique_ptr deletes the
    // control.
    addControl(control.release());
    return DETAIL::isStreamGood(stream);
}

bool Form::write(QV::GP::Stream& stream)
{
    // Version 4 lacks the resizable flag and the minimum size. Both versions use the new entry
    // layout, which the reader expects from version 4 on.
    const Lib::eWriteVersion writeVersion = Lib::getWriteVersion();
    const uint32_t version =
        writeVersion == Lib::eWriteVersion_3_0_0 || writeVersion == Lib::eWriteVersion_3_0_4 ? 4 : 5;
    stream.writeU32(version);
    m_background.write(stream);
    stream.writeS32(m_size.x);
    stream.writeS32(m_size.y);
    if (version == 5)
    {
        stream.writeU8(m_bResizable ? 1 : 0);
        if (m_bResizable)
        {
            stream.writeS32(m_minimumSize.x);
            stream.writeS32(m_minimumSize.y);
        }
    }
    // Controls whose id has the top bit set are made by code and never stored.
    int32_t count = 0;
    // This test must stay the same as the one in the loop below, or the stored count would not
    // match the entries that follow it.
    for (const Control* control : m_controls)
        count += control->getID() < 0x80000000u ? 1 : 0;
    stream.writeS32(count);
    for (Control* control : m_controls)
        if (control->getID() < 0x80000000u && !writeControl(stream, *control))
            return false;
    return DETAIL::isStreamGood(stream);
}

bool Form::writeControl(QV::GP::Stream& stream, Control& control)
{
    stream.writeU32(1);
    stream.writeU32(control.getID());
    stream.writeString(control.getObjectClassID());
    stream.writeString(control.getCustomClassName());
    if (!DETAIL::isStreamGood(stream))
        return false;
    return control.write(stream);
}

} // namespace QV::KGL
