// The automation store over a small set of real controls, as the engine registers them: the
// crossfader, per-deck play, volume, crossfader assignment, speed and track number, and the track
// by legacy id that is never recorded by value. Mix files go to a temporary folder.
#pragma once

#include "collection/ContentEntryTrack.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "foundation/RealTimeScope.h"
#include "recording/AudioControlAutomate.h"
#include "tests/support/AppBaseDouble.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace mixfixture
{

using recording::AudioControlAutomate;

class MixApp : public AppBaseDouble
{
public:
    ControlManager* getControlManager() override { return m_controls; }
    QV::GP::FileName getCollectionDir() override { return m_folder; }
    QV::GP::FileName getMixesDir() override { return m_folder; }
    void setPlayMode(int mode) override { m_playMode = mode; }
    int getPlayMode() override { return m_playMode; }

    ControlManager* m_controls = nullptr;
    QV::GP::FileName m_folder;
    int m_playMode = 0;
};

class MixStoreTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        for (auto [name, id, channels, minimum, maximum] : {
                 std::tuple{"X-Fader", 5u, 1u, 0, 255},
                 std::tuple{"Deck Play/Pause", 100u, 4u, 0, 1},
                 std::tuple{"Deck Volume", 102u, 4u, 0, 255},
                 std::tuple{"Deck X-Fader Assign", 128u, 4u, 0, 2},
                 std::tuple{"", 1035u, 4u, -0x8000, 0x8000},
                 std::tuple{"", 1024u, 4u, 0, 0x7FFFFFFF},
                 std::tuple{"", 1034u, 4u, 0, 0x7FFFFFFF},
                 std::tuple{"", 1031u, 4u, 0, 0x7FFFFFFF},
                 std::tuple{"Mix Recorder Length", 2108u, 1u, 0, 0x7FFFFFFF},
                 std::tuple{"Mix Recorder Position", 2109u, 1u, 0, 0x7FFFFFFF},
             })
            m_controls.createControl(String(name), id, channels, 0, minimum, maximum, 0);
        m_app.m_controls = &m_controls;
        m_app.m_folder = QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(m_dir.path().string()) + ":");
        ASSERT_TRUE(m_store.init(&m_app));
        for (unsigned id : {5u, 100u, 102u, 128u, 1035u, 1024u, 1034u, 1031u})
            m_store.addControl(ctl(id), id != 128u && id < 1000u, id == 1024u);
    }
    void TearDown() override
    {
        m_store.deinit();
        TempFolderTest::TearDown();
    }

    Control* ctl(unsigned id) { return m_controls.getControlByID(id); }

    // One engine block of the audio thread.
    void record()
    {
        QV::RealTimeScope guard;
        m_store.recordAutomatedValues();
    }
    // One replayed block; the engine's pass then consumes the changes, as it does every block.
    bool replay(AudioControlAutomate& store)
    {
        bool ok = false;
        {
            QV::RealTimeScope guard;
            ok = store.getAutomatedValues(true, true, nullptr, nullptr);
        }
        for (int i = 0; i < m_controls.getControls(); ++i)
            for (unsigned ch = 0; ch < m_controls.getControlIndex(i)->getChannels(); ++ch)
                m_controls.getControlIndex(i)->testAndClearDirty(ch, Control::eDirtyEngine);
        return ok;
    }

    SmartPtr<ContentEntry> track(const std::string& file)
    {
        const std::filesystem::path path = m_dir / file;
        if (!std::filesystem::exists(path))
            std::ofstream(path) << "audio";
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        static_cast<ContentEntryTrack*>(entry.get())
            ->setFileName(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(path.string())));
        return entry;
    }

    // The values of every registered channel, in registration order.
    std::vector<int> snapshot()
    {
        std::vector<int> values;
        for (unsigned id : {5u, 100u, 102u, 128u, 1035u, 1034u, 1031u})
            for (unsigned ch = 0; ch < ctl(id)->getChannels(); ++ch)
                values.push_back(ctl(id)->getValue(ch));
        return values;
    }

    ControlManager m_controls;
    MixApp m_app;
    AudioControlAutomate m_store;
};

} // namespace mixfixture
