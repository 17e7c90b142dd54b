// The platform layer of the application object: the user's and the application's folders, the
// battery, the local time text, starting external programs and the string resources.
#pragma once

#include "app/DisqoraStudioApp.h"

#include <string>

template <class Base> class DisqoraAppMac : public Base
{
public:
    // QRB and QRW files start registered, the other kinds not.
    DisqoraAppMac()
    {
        for (int type = 0; type < 10; ++type)
            this->m_abFileTypeRegistered[type] = type == eFileTypeQRB || type == eFileTypeQRW;
    }

    // Nothing is registered with the system.
    void registerFiles() override {}
    // Audio CDs are tracked by the removable drives table.
    bool loadAudioCD(int) override { return true; }
    bool clearAudioCD(int drive) override { return drive < 2; }
    QV::GP::FileName getUserPath() override;
    // Folders in the user's music folder (the XDG one).
    QV::GP::FileName getDefaultITunesMusicPath() override { return musicSubFolder("iTunes"); }
    QV::GP::FileName getDefaultTrackstoreMusicPath() override { return musicSubFolder("Trackstore"); }
    // The user's music folder (XDG_MUSIC_DIR, else ~/Music); empty without a home folder.
    QV::GP::FileName getUserMusicPath() override;
    // The string resource ('Qxst') of that id from the resource container.
    bool loadString(int id, std::string& text);
    // The folder of the executable; "::" when the system does not tell.
    QV::GP::FileName getAppPath() override;
    String getLocalTimeString() override;
    float getBatteryLevel() override;
    bool invokeExternalExecutable(const std::string& executable, const std::string& arguments,
                                  const std::string& scriptName) override;

    // Where the battery is read (the kernel's power-supply class; tests point it elsewhere).
    void setPowerSupplyRoot(const std::string& root) { m_strPowerSupplyRoot = root; }

private:
    QV::GP::FileName musicSubFolder(const char* name);

    std::string m_strPowerSupplyRoot = "/sys/class/power_supply";
};

class DisqoraStudioAppMac : public DisqoraAppMac<DisqoraStudioApp>
{
public:
    bool setWindowStyle(bool, bool) override { return false; }
    // The framework's start-up: the studio's, then the stored terminal-mode lock, the first-run
    // music-folder question and the collection, loaded with the output muted.
    bool init() override;
};

extern template class DisqoraAppMac<DisqoraStudioApp>;
