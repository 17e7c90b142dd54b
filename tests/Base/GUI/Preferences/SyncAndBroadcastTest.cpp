// The OSC page over a real port manager on 127.0.0.1, and the broadcasting pages with the password
// kept out of the settings file.
#include "Base/GUI/Preferences/Broadcast/PreferenceDialogPageBroadcast.h"
#include "Base/GUI/Preferences/Sync/PreferenceDialogPageSyncOSC.h"
#include "gp/src/Registry.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "tests/Base/GUI/Preferences/PreferencesFixture.h"
#include "tests/support/TestSupport.h"

#include <tuple>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace
{

using Base::GUI::Preferences::PreferenceDialogPageBroadcastIcecastServer;
using Base::GUI::Preferences::PreferenceDialogPageBroadcastProxy;
using Base::GUI::Preferences::PreferenceDialogPageSyncOSC;
using mapping::osc::TOSCPortManager;

// Drives the preference pages through their controls. The helpers put a state into a control and
// then deliver the control event by hand; the tests read the outcome from the dialog's settings
// copy, from the button texts or from the live port manager. One temporary folder and one port
// manager serve each test, set up in prepareApp and taken down in TearDown.
class SyncAndBroadcastTest : public preftest::PreferencesFixture
{
protected:
    void prepareApp() override
    {
        // Both variables must be set before Registry::init, so that a lookup made there already
        // lands in the temporary folder and not in the user's own configuration.
        setenv("XDG_CONFIG_HOME", (m_dir.path() / "config").c_str(), 1);
        setenv("DISQORA_PREFS_ALL_USERS_DIR", (m_dir.path() / "all").c_str(), 1);
        QV::GP::Registry::init("DisqoraPrefsTest", "DisqoraPrefsTest");
        ASSERT_TRUE(m_osc.initialize());
        // 0x7F000001 is the loopback address, which keeps discovery traffic on this machine.
        m_osc.setDiscoveryAddress(0x7F000001);
        // With port 0 the system picks a free port at bind time, so a test has to ask
        // getBoundPort() for the real number.
        m_osc.setPort(0);
        // The application gets a plain pointer to a member of this fixture, so m_osc must outlive
        // its use by the dialog.
        m_prefsApp.m_pOSC = &m_osc;
    }
    void TearDown() override
    {
        // The base goes first, while the port manager the application points to still exists; only
        // then is it stopped and released.
        PreferencesFixture::TearDown();
        m_osc.stop();
        m_osc.release();
        QV::GP::Registry::deInit();
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("DISQORA_PREFS_ALL_USERS_DIR");
    }

    PreferenceDialogPageSyncOSC& osc() { return *dynamic_cast<PreferenceDialogPageSyncOSC*>(page(5048)); }
    // A switch clicked to the given state, as the page hears it.
    void set(Base::GUI::Preferences::PreferenceDialogPageBase& p, uint32_t id, bool on)
    {
        // The event passes no state along, so the control must hold the new index before the page
        // hears of it. The id must belong to a switch, as the cast result is used unchecked.
        dynamic_cast<QV::KGL::SwitchControl*>(p.getControl(id))->setIndex(on ? 1 : 0);
        dynamic_cast<QV::KGL::ControlListener&>(p).onControlEvent(id, 100001, nullptr);
    }
    void type(Base::GUI::Preferences::PreferenceDialogPageBase& p, uint32_t id, const std::string& text)
    {
        dynamic_cast<QV::KGL::TextEditControl*>(p.getControl(id))->setText(text);
        dynamic_cast<QV::KGL::ControlListener&>(p).onControlEvent(id, 100001, nullptr);
    }
    void choose(Base::GUI::Preferences::PreferenceDialogPageBase& p, uint32_t id, int index)
    {
        dynamic_cast<QV::KGL::ButtonMenuControl*>(p.getControl(id))->setIndex(uint32_t(index));
        dynamic_cast<QV::KGL::ControlListener&>(p).onControlEvent(id, 100001, nullptr);
    }
    std::string buttonText(Base::GUI::Preferences::PreferenceDialogPageBase& p, uint32_t id)
    {
        // Menu buttons are read through this cast too: eClockSource is a ButtonMenuControl in
        // choose() and a SwitchControl here.
        return dynamic_cast<QV::KGL::SwitchControl*>(p.getControl(id))->getText();
    }
    ::Value copy(const char* key)
    {
        ::Value value;
        // Reads the dialog's own copy of the settings, where a change shows up without a settings
        // file being written.
        m_dialog->getSettingsCopy().getEntry(String(key), value);
        return value;
    }
    // Whether a UDP socket listens on this port, as the system lists them.
    static bool listening(uint32_t port)
    {
        // grep succeeds only if ss printed at least one line, and the shell returns the status of
        // the last command in the pipe. -H drops the header, which would otherwise count as a
        // match.
        const std::string command = "ss -ulnH 'sport = :" + std::to_string(port) + "' | grep -q .";
        return std::system(command.c_str()) == 0;
    }

    testsupport::TempDir m_dir;
    TOSCPortManager m_osc;
};

TEST_F(SyncAndBroadcastTest, TheEndpointStartsAtOnceAndApplyMovesItWithTheIdentityCleaned)
{
    m_dialog->show(true, false);
    set(osc(), PreferenceDialogPageSyncOSC::eEndpoint, true);
    ASSERT_TRUE(m_osc.isStarted()) << "the switch acts on the live endpoint";
    EXPECT_TRUE(copy(PreferenceDialogPageSyncOSC::kEndpointKey).getBool());
    // Kept to compute the new port and to check later that the old socket is gone.
    const uint32_t first = m_osc.getBoundPort();
    EXPECT_TRUE(listening(first));

    // Each refresh pings the peers.
    const uint32_t queued = m_osc.getSender(TOSCPortManager::eSendLevel1).getQueued();
    // The queue length was taken just before, so only messages added by this refresh can make it
    // greater.
    osc().onUpdateControls();
    EXPECT_GT(m_osc.getSender(TOSCPortManager::eSendLevel1).getQueued(), queued);

    // A free port to move to.
    const uint32_t next = first + 1 < 65535 ? first + 1 : first - 1;
    type(osc(), PreferenceDialogPageSyncOSC::eIdentity, "booth|left");
    dynamic_cast<QV::KGL::ValueEditControl*>(osc().getControl(PreferenceDialogPageSyncOSC::ePort))
        ->setValue(QV::KGL::Value(int(next), QV::KGL::eValueModeInt), false, 0, nullptr, true);
    osc().onControlEvent(PreferenceDialogPageSyncOSC::ePort, 100001, nullptr);
    // The identity and port typed above take effect on the running endpoint here: the separator |
    // becomes _, and the socket moves from first to next.
    osc().onControlEvent(PreferenceDialogPageSyncOSC::eApply, 100001, nullptr);
    EXPECT_EQ(m_osc.getIdent(), "booth_left");
    EXPECT_TRUE(m_osc.isStarted());
    EXPECT_EQ(m_osc.getBoundPort(), next);
    EXPECT_TRUE(listening(next));
    EXPECT_FALSE(listening(first));

    // An identity typed but not applied is replaced by the next refresh.
    type(osc(), PreferenceDialogPageSyncOSC::eIdentity, "unapplied");
    set(osc(), PreferenceDialogPageSyncOSC::eMaster, true);
    // The master switch acts without Apply, and its event also refreshes the page, which puts the
    // applied identity back into the text field.
    EXPECT_EQ(m_osc.getNetSyncState(), 1);
    EXPECT_EQ(dynamic_cast<QV::KGL::TextEditControl*>(osc().getControl(PreferenceDialogPageSyncOSC::eIdentity))->getText(),
              "booth_left");
    set(osc(), PreferenceDialogPageSyncOSC::eEndpoint, false);
    EXPECT_FALSE(m_osc.isStarted());
}

TEST_F(SyncAndBroadcastTest, ClockAndSendMenusShowWhatIsChosen)
{
    m_dialog->show(true, false);
    set(osc(), PreferenceDialogPageSyncOSC::eFollow, true);
    EXPECT_EQ(m_osc.getNetSyncState(), 4);
    EXPECT_EQ(buttonText(osc(), PreferenceDialogPageSyncOSC::eClockSource), "Clock Sync");
    // Entry 0 of the clock menu ends the following that the switch began: the state goes from 4 to
    // 0 and the button text changes with it.
    choose(osc(), PreferenceDialogPageSyncOSC::eClockSource, 0);
    EXPECT_EQ(m_osc.getNetSyncState(), 0);
    EXPECT_EQ(buttonText(osc(), PreferenceDialogPageSyncOSC::eClockSource), "Off");

    EXPECT_EQ(buttonText(osc(), PreferenceDialogPageSyncOSC::eSendTo), "Off");
    // Choosing a target also turns sending on, so one menu choice writes both kSendKey and
    // kSendToKey.
    choose(osc(), PreferenceDialogPageSyncOSC::eSendTo, 0);
    EXPECT_TRUE(copy(PreferenceDialogPageSyncOSC::kSendKey).getBool());
    EXPECT_TRUE(copy(PreferenceDialogPageSyncOSC::kSendToKey).getString() == String(""));
    EXPECT_EQ(buttonText(osc(), PreferenceDialogPageSyncOSC::eSendTo), "Broadcast");
    // Written straight into the settings copy, past the page, so the button shows it only after
    // the refresh below. No target of that name exists here, hence "invalid".
    m_dialog->getSettingsCopy().setEntry(String(PreferenceDialogPageSyncOSC::kSendToKey), ::Value("gone"), true);
    osc().onUpdateControls();
    EXPECT_EQ(buttonText(osc(), PreferenceDialogPageSyncOSC::eSendTo), "invalid");
    set(osc(), PreferenceDialogPageSyncOSC::eSend, false);
    // The send switch outranks the stored target: once it is off, the button no longer reads
    // "invalid".
    EXPECT_EQ(buttonText(osc(), PreferenceDialogPageSyncOSC::eSendTo), "Off");
}

TEST_F(SyncAndBroadcastTest, SwitchingReceiveOnSaysWhichHostsMayDriveTheControls)
{
    // Supplies the text under the id the page looks up; %1% is where the list of allowed peers
    // goes.
    ASSERT_TRUE(dialogtest::loadStrings(
        "<STRING ID=\"IDSF_OSC_RECEIVE_CONTROLS\"><p>Controls from %1%.</p></STRING>"));
    // The answer must be ready before the switch is clicked, since that click opens the message
    // box.
    answerBoxes(QV::GP::Message::eBtnOK);
    m_dialog->show(true, false);
    set(osc(), PreferenceDialogPageSyncOSC::eReceive, true);
    EXPECT_TRUE(copy(PreferenceDialogPageSyncOSC::kReceiveKey).getBool());
    // Switching it off, or on again while it stays on, says nothing more.
    set(osc(), PreferenceDialogPageSyncOSC::eReceive, true);
    set(osc(), PreferenceDialogPageSyncOSC::eReceive, false);
    // Comparing the whole vector checks the number of boxes as well as the text: three clicks, one
    // box.
    EXPECT_EQ(m_boxes, std::vector<std::string>{"Controls from " + m_osc.getAllowedPeers() + "."});
    EXPECT_EQ(m_osc.getAllowedPeers(), "127.0.0.0/8");
}

TEST_F(SyncAndBroadcastTest, TheFormatMenuWritesRateAndBitRateAndShowsAnyStoredPair)
{
    auto& server = *page(5046);
    m_dialog->show(true, false);
    EXPECT_EQ(buttonText(server, PreferenceDialogPageBroadcastIcecastServer::eFormat), "Ogg Vorbis, 44100 Hz, 128 kBit/s");
    // Two entries of the format menu with the pair each must store, in Hz and bit/s. The second
    // leaves the rate at 44100, which the label check after the loop relies on.
    for (auto [index, rate, bits] : {std::tuple{0, 11025, 32000}, {16, 44100, 192000}})
    {
        choose(server, PreferenceDialogPageBroadcastIcecastServer::eFormat, index);
        EXPECT_EQ(copy("Broadcast.IcecastServer.Samplerate").getInt(), rate);
        EXPECT_EQ(copy("Broadcast.IcecastServer.Bitrate").getInt(), bits);
    }
    // A bit rate that is not a whole number of kBit/s: 128500 is shown as 128, with the remainder
    // dropped.
    m_dialog->getSettingsCopy().setEntry(String("Broadcast.IcecastServer.Bitrate"), ::Value(128500), false);
    server.onUpdateControls();
    EXPECT_EQ(buttonText(server, PreferenceDialogPageBroadcastIcecastServer::eFormat), "Ogg Vorbis, 44100 Hz, 128 kBit/s");

    // The proxy radio group: the switch already on stays on and changes nothing.
    auto& proxy = *page(5045);
    // Clears the flags left by the format changes above, so that the check below sees only what
    // the proxy click does.
    m_dialog->getSettingsCopy().resetModifiedFlags();
    set(proxy, PreferenceDialogPageBroadcastProxy::eSystem, false);
    // The helper had set the index to 0; the page has put it back to 1.
    EXPECT_EQ(dynamic_cast<QV::KGL::SwitchControl*>(proxy.getControl(PreferenceDialogPageBroadcastProxy::eSystem))->getIndex(), 1u);
    EXPECT_FALSE(m_dialog->getSettingsCopy().isSettingsModified());
    set(proxy, PreferenceDialogPageBroadcastProxy::eManual, true);
    // Choosing manual stores mode 2 and releases the system switch, so one of the two is on.
    EXPECT_EQ(copy("Proxy.Mode").getInt(), 2);
    EXPECT_EQ(dynamic_cast<QV::KGL::SwitchControl*>(proxy.getControl(PreferenceDialogPageBroadcastProxy::eSystem))->getIndex(), 0u);
}

TEST_F(SyncAndBroadcastTest, ThePasswordTypedOnThePageNeverReachesTheSettingsFile)
{
    auto& server = *page(5046);
    m_dialog->show(true, false);
    EXPECT_TRUE(dynamic_cast<QV::KGL::TextEditControl*>(server.getControl(PreferenceDialogPageBroadcastIcecastServer::ePassword))
                    ->isPasswordMode());
    type(server, PreferenceDialogPageBroadcastIcecastServer::ePassword, "hackme-4711");
    type(server, PreferenceDialogPageBroadcastIcecastServer::eAddress, "127.0.0.1");
    const std::string file = (m_dir.path() / "settings.xml").string();
    // The flag gives the direction: true writes the file, false reads it, as further down.
    ASSERT_TRUE(m_dialog->getSettingsCopy().serialize(file, true));
    std::stringstream settings;
    settings << std::ifstream(file).rdbuf();
    // Only the first part of the password is searched for, so a partly stored one would be found
    // as well.
    EXPECT_EQ(settings.str().find("hackme"), std::string::npos);
    // Shows that the page's other values did reach the file; without this, an empty file would
    // pass the password check.
    EXPECT_NE(settings.str().find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0);
    struct stat info{};
    ASSERT_EQ(stat(Settings::credentialsPath(file).c_str(), &info), 0);
    // The password lies in a credentials file of its own, readable and writable by its owner
    // alone. The mask removes the file type bits from st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A fresh object holds nothing from the dialog, so the password read below must come from
    // disk, although only the settings path is passed.
    Settings back;
    ASSERT_TRUE(back.serialize(file, false));
    ::Value password;
    back.getEntry(String("Broadcast.IcecastServer.Password"), password);
    EXPECT_TRUE(password.getString() == String("hackme-4711"));
}

} // namespace
