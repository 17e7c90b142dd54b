// The running mix export (form 5014): elapsed and total time, the track counter, the record
// levels and the file name, with the record gain and limiter at hand; the cancel button stops the
// export at the worker's next pass. Made after the export has started; the caller ends the export
// after doDialog.
//
// Threads: run() on the worker drives the recorder and hands the status over; the controls and
// the engine controls are touched on the main thread only.
#pragma once

#include "Base/GUI/Progress/ProgressDialogBase.h"
#include "kgl/src/Controls/Control_KGL.h"

#include <atomic>
#include <mutex>
#include <string>

class IAppBase;
namespace recording
{
class MixRecorder;
}

namespace Base::GUI::MixExport
{

class MixExportProgressDialog : public Base::GUI::Progress::ProgressDialogBase, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 5014;
    enum : uint32_t
    {
        eProgressBar = 10000,
        eTimeLabel = 17,
        eTracksLabel = 16,
        eFileLabel = 12,
        eLeftMeter = 3,
        eRightMeter = 5,
        eGainSelector = 3000,
        eLimiterSwitch = 30,
        eCancelButton = 4
    };
    static constexpr int kGainControl = 29;    // "Recording Out Gain"
    static constexpr int kLimiterControl = 28; // "Recording Out Limiter"
    static constexpr int kGainOnRightClick = 191;

    // The recorder is the application's, or the given one (tests).
    explicit MixExportProgressDialog(recording::MixRecorder* recorder = nullptr);
    ~MixExportProgressDialog() override;

    bool isBuilt() const { return m_bBuilt; }
    void run() override;
    // Worker: reads the recorder and the mixer into the status the window shows next.
    void updateStatus();
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    QV::KGL::Form& getForm() { return m_form; }

    // The status texts as the worker last made them.
    struct Status
    {
        std::string time;
        std::string tracks;
        std::string file;
        unsigned progress = 0;
        bool hasProgress = false;
        unsigned left = 0;
        unsigned right = 0;
    };
    Status getStatus();
    // "%02i:%02i of %02i:%02i" for whole seconds.
    static std::string timeText(int elapsed, int total);
    // The bar's level, 0 to 255, for a total above 0.
    static unsigned progressLevel(int elapsed, int total);

protected:
    void applyStatus() override;

private:
    static void writeEngineControl(IAppBase* app, int id, int value);

    QV::KGL::Form m_form;
    recording::MixRecorder* m_pRecorder;
    bool m_bBuilt = false;
    std::atomic<bool> m_bCancelRequested{false};
    std::mutex m_statusLock;
    Status m_status;
    bool m_bStatusChanged = false;
};

} // namespace Base::GUI::MixExport
