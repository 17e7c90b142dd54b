// OSC datagrams as a peer sends them: every message of the packet or bundle taken out, every
// argument read as its type tag says (and as the other kind, as a consumer expecting another type
// would), and each message routed by its name to a few controls and a custom handler.
#include "controls/ControlManager.h"
#include "mapping/osc/AppOSCDispatch.h"
#include "mapping/osc/ControlAccessorManagerOSC.h"
#include "mapping/osc/OSCPacket.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

void oscReleaseNothing(void*, mapping::osc::OSC::TPacket*) {}

// Reads every argument a custom name is sent with.
class OscFuzzSink : public mapping::osc::OSCMessageSink
{
public:
    void onCustomOSCMessage(int, const std::string&, mapping::osc::OSC::TArgStream& args) override
    {
        const char* text = nullptr;
        size_t length = 0;
        float value = 0;
        while (args.readString(text, length) || args.readFloat(value))
        {
        }
    }
};

mapping::osc::ControlAccessorManagerOSC& oscFuzzControls()
{
    static ControlManager* const s_controls = new ControlManager;
    static OscFuzzSink s_sink;
    static mapping::osc::ControlAccessorManagerOSC* const s_accessors = []
    {
        auto* accessors = new mapping::osc::ControlAccessorManagerOSC(nullptr);
        s_controls->createControl("X-Fader", 5, 1, Control::eKindContinuous, 0, 255, 128);
        s_controls->createControl("Deck Volume", 102, 4, Control::eKindContinuous, 0, 255, 255);
        // Two channels only: a message for deck 2 or 3 reaches past them.
        s_controls->createControl("Deck Tempo", 123, 2, Control::eKindCentred, 0, 65536, 32768);
        accessors->addGlobal("XFader", s_controls->getControlByID(5), 255.0f);
        accessors->addChannel("Volume", s_controls->getControlByID(102), 255.0f);
        accessors->addChannel("Tempo", s_controls->getControlByID(123), 65536.0f);
        accessors->addCustomChannel("Load", &s_sink);
        accessors->addCustomGlobal("Note", &s_sink);
        return accessors;
    }();
    return *s_accessors;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mapping::osc::OSC;
    // The receive buffer holds exactly the datagram, so a read past it is seen.
    std::vector<uint8_t> bytes(data, data + size);
    TPacket packet(&oscReleaseNothing, nullptr, bytes.empty() ? nullptr : bytes.data(), bytes.size(),
                   mapping::osc::TUDPAddress());
    TMessage message;
    for (int messages = 0; messages < 1000 && packet.getNextMessage(message); ++messages)
    {
        if (message.m_pAddress == nullptr)
            continue;
        int deck = -1;
        if (const char* name = mapping::osc::AppOSCDispatch::parseOscMsg(&message, deck))
            oscFuzzControls().handleMessage(&message, name, deck);
        TArgStream args = message.m_args;
        for (int n = 0; n < args.getCount() + 1; ++n)
        {
            float value = 0;
            const char* text = nullptr;
            size_t length = 0;
            bool ok = args.peekType() == 's' ? args.readString(text, length) : args.readFloat(value);
            if (!ok)
                ok = args.readString(text, length) || args.readFloat(value);
            if (!ok)
                break;
            if (text != nullptr && length > 0)
            {
                volatile char last = text[length - 1];
                (void)last;
            }
        }
    }
    // The writer over a buffer of the input's size: whatever fits is written, nothing past it.
    std::vector<uint8_t> out(size);
    TClient client(out.empty() ? nullptr : out.data(), out.size());
    client.initBundle(size);
    client.openMessage("/deck/1/play", 2);
    client.addFloat(1.0f);
    client.addString(reinterpret_cast<const char*>(data), size > 40 ? 40 : size);
    client.closeMessage();
    return 0;
}
