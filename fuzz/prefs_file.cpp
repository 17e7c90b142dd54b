// The preferences file: parsed, written back and parsed again, which must give the same values;
// and a damaged file loaded and then changed, which sets it aside.
#include "fuzz/FuzzInput.h"

#include "platform/prefs/PrefsFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    plat::prefs::Values values;
    if (plat::prefs::parse(text, values))
    {
        plat::prefs::Values again;
        if (!plat::prefs::parse(plat::prefs::serialise(values), again) || again != values)
            std::abort();
    }
    fuzzinput::File file(data, size, ".prefs");
    plat::prefs::PrefsFile prefs(file.path(), 0600);
    std::string error;
    prefs.load(error);
    (void)prefs.get("AudioDevice");
    prefs.set("Fuzz", plat::prefs::Value(int32_t{1}), error);
    prefs.remove("Fuzz", error);
    return 0;
}
