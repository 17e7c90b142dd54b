/*
 * Loads and saves the four accessor pages as an XML mapping file, and keeps the class-wide
 * catalogue that decides which controls a file may name. Loading builds accessors into a staging
 * array and hands them to the derived class in one call at the end, so a refused file leaves the
 * pages untouched. Saving walks the same pages through the virtual page interface. init and
 * registerControl have to run before readConfig, because an entry is kept only if its control is
 * found in both the control manager and the catalogue.
 */
#include "mapping/ControlAccessorManagerInput.h"

#include "controls/ControlManager.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "mapping/MappingFilePath.h"
#include "mapping/XMLAttributes.h"
#include "qvxml/src/Document.h"
#include "qvxml/src/Node.h"

namespace mapping
{

const char* const ControlAccessorManagerInput::sc_szCompany = "https://www.disqora.org";
// Kept in order of registration; a position in this vector is the index the catalogue functions
// take and return.
std::vector<std::unique_ptr<ControlRegister>> ControlAccessorManagerInput::s_colRegisteredControls;
ControlManager* ControlAccessorManagerInput::s_pControlManager = nullptr;

namespace
{

using Staged = std::array<std::vector<ControlAccessor*>, ControlAccessorManagerInput::kPages>;

} // namespace

// An index such as -1 or 4 leaves the current page as it is. Relaxed order is enough because the
// page number is the only thing passed; no other data is published with it.
void ControlAccessorManagerInput::setCurrentPage(int page)
{
    if (page >= 0 && page < kPages)
        m_iCurrentPage.store(page, std::memory_order_relaxed);
}

// Deletes from the last index down, so that no deletion shifts an accessor still to be visited and
// the count read at the start stays good for the whole loop.
void ControlAccessorManagerInput::resetPage(int page)
{
    for (int i = getAccessors(page) - 1; i >= 0; --i)
        deleteAccessor(page, i);
}

void ControlAccessorManagerInput::doProcessRepeatAccessors()
{
    for (int page = 0; page < kPages; ++page)
        for (int i = 0; i < getAccessors(page); ++i)
            getAccessor(page, i)->processRepeat();
}

bool ControlAccessorManagerInput::readConfig(const QV::GP::FileName& file)
{
    const std::string path = mappingFilePath(file);
    QV::XML::Document document;
    QV::XML::Node root;
    if (!document.open(file) || !document.getRoot(root))
    {
        Log::warnf("Mapping file %s cannot be read; the mapping is kept", path.c_str());
        return false;
    }
    int32_t version = 0;
    // Missing, malformed and low versions end here, before anything is staged. Version 6 passes,
    // and so does a higher one.
    if (readIntAttribute(root, "VERSION", version) != Attribute::eRead || version <= 5)
    {
        Log::warnf("Mapping file %s has no version above 5; the mapping is kept", path.c_str());
        return false;
    }

    // Holds the only pointers to the new accessors until replacePages takes them. A return added
    // between here and that call would have to destroy them first.
    Staged staged;
    int page = 0;
    int overflow = 0;
    QV::XML::Node child = root;
    // Pages are numbered by their position among the PAGE elements; other elements do not count. A
    // fifth PAGE is never reached. A file with two of them leaves the last two lists empty, and
    // these replace the old pages as well.
    for (bool more = child.toChild(); more && page < kPages; more = child.toNext())
    {
        if (!child.isName("PAGE"))
            continue;
        // A separate cursor walks the entries, so child stays on the PAGE element and can step to
        // the next one.
        QV::XML::Node entry = child;
        int index = 0;
        for (bool entries = entry.toChild(); entries; entries = entry.toNext())
        {
            if (!entry.isName("ACCESSOR"))
                continue;
            // Counted before any test, so the number in a log line is the entry's position among
            // the page's ACCESSOR elements, starting at 1, whether or not earlier ones were kept.
            ++index;
            // The limit applies to entries kept, not entries seen: ones dropped by the tests below
            // use up no room. With 2050 good entries, 2048 are staged and overflow ends at 2.
            if (staged[page].size() >= static_cast<size_t>(kMaxFileAccessorsPerPage))
            {
                // One line for the lot: a hostile file must not flood the log.
                ++overflow;
                continue;
            }
            int32_t id = -1;
            int32_t type = -1;
            const Attribute idRead = readIntAttribute(entry, "ID", id);
            const Attribute typeRead = readIntAttribute(entry, "TYPE", type);
            if (idRead == Attribute::eMalformed || typeRead == Attribute::eMalformed || id < -1 || type < -1)
            {
                Log::warnf("Mapping file %s: page %d, entry %d is malformed and left out", path.c_str(),
                           page + 1, index);
                continue;
            }
            // An id or type of -1 drops the entry without a log line; -2 has already been reported
            // as malformed above.
            if (id == -1 || type == -1)
                continue;
            Control* control = s_pControlManager != nullptr
                                   ? s_pControlManager->getControlByID(static_cast<unsigned>(id))
                                   : nullptr;
            // Left out, and so missing from the file this session writes: the user must be able
            // to find out where an assignment went.
            if (control == nullptr || getRegisteredControlByID(static_cast<unsigned>(id)) < 0)
            {
                Log::warnf("Mapping file %s: page %d, entry %d names control %d, which this version does not "
                           "offer for mapping; it is left out",
                           path.c_str(), page + 1, index, id);
                continue;
            }
            // The cast does not check the number read from the file; an unknown type shows only as
            // a null result from newFileAccessor.
            ControlAccessor* accessor =
                newFileAccessor(control, static_cast<ControlAccessorBase::eAccessType>(type));
            if (accessor == nullptr)
            {
                Log::warnf("Mapping file %s: page %d, entry %d (control %d) has an access type %d this version "
                           "does not know; it is left out",
                           path.c_str(), page + 1, index, id, type);
                continue;
            }
            // Reads the accessor's remaining values from the entry. On failure the accessor is on
            // no page and in no list, so it has to be destroyed here.
            if (!accessor->serialize(entry, false))
            {
                Log::warnf("Mapping file %s: page %d, entry %d (control %d) has a value out of range and is "
                           "left out",
                           path.c_str(), page + 1, index, id);
                destroyFileAccessor(accessor);
                continue;
            }
            staged[page].push_back(accessor);
        }
        ++page;
    }
    if (overflow > 0)
        Log::warnf("Mapping file %s: %d entries beyond %d on one page are left out", path.c_str(), overflow,
                   kMaxFileAccessorsPerPage);
    // From here on the accessors belong to the pages, and staged must not be used to reach them.
    replacePages(staged);
    return true;
}

bool ControlAccessorManagerInput::writeConfig(const QV::GP::FileName& file, const String& program)
{
    QV::XML::Document document;
    QV::XML::Node root;
    if (!document.create("QKS") || !document.getRoot(root))
    {
        Log::warnf("Mapping file %s cannot be made", mappingFilePath(file).c_str());
        return false;
    }
    writeIntAttribute(root, "VERSION", kFileVersion);
    // The head is informative only: readConfig looks at VERSION and the PAGE elements and passes
    // over this one.
    QV::XML::Node head;
    root.addChild("HEAD", nullptr, &head);
    head.addAttribute("COMPANY", sc_szCompany);
    head.addWCharAttribute(L"PROGRAM", program.getBuffer());
    // An empty page still gets its PAGE element, since readConfig numbers pages by position;
    // skipping an empty page 2 would bring page 3 back as page 2.
    for (int page = 0; page < kPages; ++page)
    {
        QV::XML::Node pageNode;
        root.addChild("PAGE", nullptr, &pageNode);
        for (int i = 0; i < getAccessors(page); ++i)
        {
            ControlAccessor* accessor = getAccessor(page, i);
            QV::XML::Node node;
            pageNode.addChild("ACCESSOR", nullptr, &node);
            writeIntAttribute(node, "ID", static_cast<int32_t>(accessor->getControl()->getID()));
            accessor->serialize(node, true);
        }
    }
    return document.write(file);
}

// Stores the pointer without owning it; the manager has to stay alive until deInit.
void ControlAccessorManagerInput::init(ControlManager* controls)
{
    s_pControlManager = controls;
}

void ControlAccessorManagerInput::deInit()
{
    s_colRegisteredControls.clear();
    // The controls belong to the application that goes; a file read before the next init finds none.
    s_pControlManager = nullptr;
}

// Appends without looking for the id, so an id registered twice takes two positions, and
// getRegisteredControlByID finds the first.
void ControlAccessorManagerInput::registerControl(const String& group, unsigned id)
{
    auto entry = std::make_unique<ControlRegister>();
    entry->m_strGroup = group;
    entry->m_uID = id;
    s_colRegisteredControls.push_back(std::move(entry));
}

int ControlAccessorManagerInput::getRegisteredControls()
{
    return static_cast<int>(s_colRegisteredControls.size());
}

// For an index outside the catalogue, group and id keep what the caller put in them.
void ControlAccessorManagerInput::getRegisteredControl(int index, String& group, unsigned& id)
{
    if (index < 0 || index >= getRegisteredControls())
        return;
    const ControlRegister& entry = *s_colRegisteredControls[static_cast<size_t>(index)];
    group = entry.m_strGroup;
    id = entry.m_uID;
}

int ControlAccessorManagerInput::getRegisteredControlByID(unsigned id)
{
    for (size_t i = 0; i < s_colRegisteredControls.size(); ++i)
        if (s_colRegisteredControls[i]->m_uID == id)
            return static_cast<int>(i);
    return -1;
}

} // namespace mapping
