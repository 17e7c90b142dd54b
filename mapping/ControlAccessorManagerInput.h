// The frame the keyboard and MIDI mappings share: four pages of accessors with one current
// page, the page interface the preferences edit through, the catalogue of assignable controls,
// and the QKS controller-mapping file.
#pragma once

#include "mapping/ControlAccessor.h"
#include "mapping/ControlAccessorManager.h"
#include "mapping/ControlRegister.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class ControlManager;
class String;

namespace QV::GP
{
class FileName;
}

namespace mapping
{

// Main thread, but for the current page, which the audio thread reads.
class ControlAccessorManagerInput : public ControlAccessorManager
{
public:
    static constexpr int kPages = 4;
    // Written into every file; files below version 6 are refused.
    static constexpr int kFileVersion = 6;
    // Accessors beyond this many on one page of a file are left out.
    static constexpr int kMaxFileAccessorsPerPage = 2048;
    static const char* const sc_szCompany;

    ControlAccessorManagerInput() = default;
    ~ControlAccessorManagerInput() override = default;

    // The page interface. An index at or beyond the page's count, or a page outside 0..3, does
    // nothing (getAccessor: null).
    virtual int getAccessors(int page) = 0;
    virtual ControlAccessor* getAccessor(int page, int index) = 0;
    // Appends an accessor with its input unassigned; its index, or -1.
    virtual int addAccessor(int page, Control* control, ControlAccessorBase::eAccessType type,
                            int channel) = 0;
    virtual void deleteAccessor(int page, int index) = 0;
    virtual void duplicateAccessor(int page, int index) = 0;

    int getCurrentPage() const { return m_iCurrentPage.load(std::memory_order_relaxed); }
    // Pages outside 0..3 are ignored.
    void setCurrentPage(int page);

    void resetPage(int page);
    // processRepeat on every accessor of every page.
    void doProcessRepeatAccessors();

    // Replaces all four pages by those of the file at once. A file that cannot be read, is not
    // well-formed, names an external entity or has no "VERSION" above 5 is refused with a log
    // line naming the file, and the pages stay as they were. Within a readable file, an entry
    // holding a value that is no decimal integer or lies outside its range is left out with a
    // log line naming it, and every other entry is kept. Entries for controls that do not exist
    // or are not in the catalogue are left out silently.
    bool readConfig(const QV::GP::FileName& file);
    // Atomically: a failed write leaves the old file whole (and logs).
    bool writeConfig(const QV::GP::FileName& file, const String& program);

    // The catalogue, class-wide; filled once at start-up on the main thread.
    static void init(ControlManager* controls);
    static void deInit();
    static void registerControl(const String& group, unsigned id);
    static int getRegisteredControls();
    static void getRegisteredControl(int index, String& group, unsigned& id);
    static int getRegisteredControlByID(unsigned id);
    static ControlManager* getControlManager() { return s_pControlManager; }

protected:
    // An accessor for a file being read, on no page yet; null when none can be made.
    virtual ControlAccessor* newFileAccessor(Control* control, ControlAccessorBase::eAccessType type) = 0;
    // Puts the accessors read from a file onto the pages, destroying the old ones.
    virtual void replacePages(std::array<std::vector<ControlAccessor*>, kPages>& pages) = 0;
    // Destroys an accessor that never reached a page.
    virtual void destroyFileAccessor(ControlAccessor* accessor) = 0;

private:
    std::atomic<int> m_iCurrentPage{0};

    static std::vector<std::unique_ptr<ControlRegister>> s_colRegisteredControls;
    static ControlManager* s_pControlManager;
};

} // namespace mapping
