// Toolkit form records as a skin's resource holds them: the form with its background and control
// entries of every stock control class, read, written back in both layouts and read again.
#include "gp/src/MemoryStream.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/MultiSubFormControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Lib_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "kgl/src/Lists/TreeControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using QV::KGL::Control;

// Reads a form from a memory stream laid over the caller's bytes and returns whether the form
// accepted them. The const_cast is there because init takes a non-const pointer; the stream is
// opened for reading only. It serves both the input and the rewritten copies.
bool formFromBytes(QV::KGL::Form& form, const uint8_t* bytes, size_t size)
{
    QV::GP::MemoryStream stream;
    stream.init(QV::GP::IStorage::eAccessRead, const_cast<uint8_t*>(bytes), static_cast<uint32_t>(size));
    return form.read(stream);
}

} // namespace

// A form that cannot be read ends the run. Otherwise the one form is written once per layout, and
// each result is read into a new form, so the second layout is written from the original and not
// from a reread copy.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Done once per process and ahead of the first read: the library is initialised first, then
    // each control class is registered so that the entries in a form can be turned into controls.
    static const bool s_registered = []
    {
        QV::KGL::Lib::init(QV::KGL::Lib::getCompiledVersion(), QV::KGL::Lib::getCompiledFlavour());
        QV::KGL::LabelControl::doRegister();
        QV::KGL::LevelMonitorControl::doRegister();
        QV::KGL::SliderControl::doRegister();
        QV::KGL::SubFormControl::doRegister();
        QV::KGL::PanelSubFormControl::doRegister();
        QV::KGL::TabSubFormControl::doRegister();
        QV::KGL::SwitchControl::doRegister();
        QV::KGL::TextEditControl::doRegister();
        QV::KGL::ValueEditControl::doRegister();
        QV::KGL::ListControl::doRegister();
        QV::KGL::TreeControl::doRegister();
        QV::KGL::ButtonMenuControl::doRegister();
        // This class and the next are registered by handing over their ID and creation functions
        // directly.
        Control::addControlClass(&QV::KGL::MultiSubFormControl::getClassID,
                                 &QV::KGL::MultiSubFormControl::createControl);
        Control::addControlClass(&QV::KGL::SwitchControlEx::getClassID,
                                 &QV::KGL::SwitchControlEx::createControl);
        return true;
    }();
    (void)s_registered;
    // Exactly the input's bytes, so that a read past them is seen.
    const std::vector<uint8_t> bytes(data, data + size);
    QV::KGL::Form form;
    if (!formFromBytes(form, bytes.data(), bytes.size()))
        return 0;
    for (const auto version : {QV::KGL::Lib::eWriteVersion_3_0_4, QV::KGL::Lib::eWriteVersionNewest})
    {
        // The write version is a static setting of the library, not part of the form or the
        // stream, so it has to be set before each write.
        QV::KGL::Lib::setWriteVersion(version);
        QV::GP::MemoryStream out;
        out.init(QV::GP::IStorage::eAccessReadWrite, 0u, 256u);
        if (!form.write(out))
            continue;
        // The position after writing serves as the number of bytes written, since the buffer
        // itself may be larger than its contents.
        const int written = out.getStorage()->getPos();
        const auto* buffer = reinterpret_cast<const uint8_t*>(out.getMemoryStorage().getBuffer());
        // A position of zero or below gives an empty copy; a negative one would otherwise put the
        // end of the range before its start.
        const std::vector<uint8_t> again(buffer, buffer + (written > 0 ? written : 0));
        QV::KGL::Form reread;
        formFromBytes(reread, again.data(), again.size());
    }
    // The setting outlives this call, so the next input starts from the newest layout.
    QV::KGL::Lib::setWriteVersion(QV::KGL::Lib::eWriteVersionNewest);
    return 0;
}
