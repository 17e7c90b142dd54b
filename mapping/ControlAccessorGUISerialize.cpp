/*
 * Keeps the faders of one application control at one resolution index and carries these indexes to
 * and from an XML file. m_registry holds the live accessors by control id, m_resolutions the index
 * last read or chosen, which outlives them. A change arrives in onSetResolution as a sink call and
 * is spread to the other sliders; registering a fader and reading the file go through
 * applyResolution instead. Both raise m_bBusy, so the changes they cause are not taken for new
 * ones.
 */
#include "mapping/ControlAccessorGUISerialize.h"

#include "controls/Control.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "mapping/ControlAccessorGUI.h"
#include "mapping/ControlAccessorManagerInput.h"
#include "mapping/MappingFilePath.h"
#include "mapping/XMLAttributes.h"
#include "qvxml/src/Document.h"
#include "qvxml/src/Node.h"

#include <vector>

namespace mapping
{

namespace
{

bool isSliderKind(ControlAccessorGUI::eGUIAccessor kind)
{
    // Relies on the slider kinds being contiguous in the enum, 5 to 9; a new one must fall inside
    // these bounds.
    return kind >= ControlAccessorGUI::eGUISlider && kind <= ControlAccessorGUI::eGUISliderWheel;
}

} // namespace

ControlAccessorGUISerialize::~ControlAccessorGUISerialize()
{
    // Accessors may outlive the store, so each loses both its sink entry and its back pointer
    // here; its destructor then finds null and does not call the store.
    for (auto& [id, accessors] : m_registry)
        for (ControlAccessorGUI* accessor : accessors)
        {
            accessor->removeCallbackSink(this);
            accessor->setSerialize(nullptr);
        }
}

bool ControlAccessorGUISerialize::addControlAccessorManagerGUI(ControlAccessorGUI* accessor)
{
    if (accessor == nullptr || !isSliderKind(accessor->getGUIKind()) || accessor->getSlider() == nullptr)
        return false;
    std::set<ControlAccessorGUI*>& set = m_registry[accessor->getControl()->getID()];
    if (!set.insert(accessor).second)
        return false;
    accessor->addCallbackSink(this);
    accessor->setSerialize(this);
    const auto known = m_resolutions.find(accessor->getControl()->getID());
    if (known != m_resolutions.end())
        applyResolution(accessor, known->second);
    return true;
}

void ControlAccessorGUISerialize::applyResolution(ControlAccessorGUI* accessor, unsigned index)
{
    // The old flag is put back rather than cleared, as a fader may be registered while
    // onSetResolution is still spreading a change. Index 3 sets the slider to 3 and the accessor
    // to 64.
    const bool busy = m_bBusy;
    m_bBusy = true;
    accessor->getSlider()->setResolution(index);
    // A fader being bound does not yet tell this accessor of its own change.
    accessor->setResolution(ControlAccessorGUI::translateSliderResolution(index));
    m_bBusy = busy;
}

bool ControlAccessorGUISerialize::removeControlAccessorManagerGUI(ControlAccessorGUI* accessor)
{
    const auto it = m_registry.find(accessor->getControl()->getID());
    // An emptied set stays in the map under its id, so readers of the registry must allow for a
    // set without accessors.
    if (it == m_registry.end() || it->second.erase(accessor) == 0)
        return false;
    accessor->removeCallbackSink(this);
    accessor->setSerialize(nullptr);
    return true;
}

size_t ControlAccessorGUISerialize::getRegistered(unsigned controlID) const
{
    const auto it = m_registry.find(controlID);
    return it != m_registry.end() ? it->second.size() : 0;
}

void ControlAccessorGUISerialize::onSetResolution(ControlAccessor* accessor, int)
{
    // Setting another slider can raise its resolution event, which leads through setResolution
    // back here; the flag ends that loop.
    if (m_bBusy)
        return;
    m_bBusy = true;
    const auto it = m_registry.find(accessor->getControl()->getID());
    auto* gui = static_cast<ControlAccessorGUI*>(accessor);
    if (it != m_registry.end() && it->second.count(gui) != 0)
    {
        // The index comes from the slider because the parameter is the translated value, 64 for
        // index 3, while the store and the file hold indexes.
        const unsigned index = gui->getSlider()->getResolution();
        m_resolutions[it->first] = index;
        // A copy: a fader's listeners may register or drop accessors while it changes.
        const std::vector<ControlAccessorGUI*> others(it->second.begin(), it->second.end());
        for (ControlAccessorGUI* other : others)
            if (other != gui)
                other->getSlider()->setResolution(index);
    }
    m_bBusy = false;
}

bool ControlAccessorGUISerialize::readConfig(const QV::GP::FileName& file)
{
    const std::string path = mappingFilePath(file);
    QV::XML::Document document;
    QV::XML::Node root;
    int32_t version = 0;
    if (!document.open(file) || !document.getRoot(root) || !root.isName("QKS_GUI") ||
        readIntAttribute(root, "VERSION", version) != Attribute::eRead || version <= 5)
    {
        Log::warnf("GUI mapping file %s cannot be read or is no GUI mapping of version 6 or above",
                   path.c_str());
        return false;
    }
    int index = 0;
    QV::XML::Node entry = root;
    for (bool more = entry.toChild(); more; more = entry.toNext())
    {
        if (!entry.isName("ACCESSOR"))
            continue;
        ++index;
        int32_t id = -1;
        int32_t resolution = -1;
        if (readIntAttribute(entry, "ID", id) == Attribute::eMalformed ||
            readIntAttribute(entry, "RESOLUTION", resolution) == Attribute::eMalformed)
        {
            Log::warnf("GUI mapping file %s: entry %d is malformed and left out", path.c_str(), index);
            continue;
        }
        if (id == -1 || resolution == -1)
            continue;
        // Checked while still signed: an id of -2 cast to unsigned would become a huge key.
        if (id < 0 || resolution < 0 || resolution > 4)
        {
            Log::warnf("GUI mapping file %s: entry %d has a value out of range and is left out", path.c_str(),
                       index);
            continue;
        }
        // Kept even when no fader is registered, so that one bound later finds it. If an id occurs
        // twice, the later entry wins.
        m_resolutions[static_cast<unsigned>(id)] = static_cast<unsigned>(resolution);
        const auto it = m_registry.find(static_cast<unsigned>(id));
        if (it == m_registry.end())
            continue;
        const std::vector<ControlAccessorGUI*> faders(it->second.begin(), it->second.end());
        for (ControlAccessorGUI* fader : faders)
            applyResolution(fader, static_cast<unsigned>(resolution));
    }
    return true;
}

bool ControlAccessorGUISerialize::writeConfig(const QV::GP::FileName& file, const String& program)
{
    QV::XML::Document document;
    QV::XML::Node root;
    if (!document.create("QKS_GUI") || !document.getRoot(root))
    {
        Log::warnf("GUI mapping file %s cannot be made", mappingFilePath(file).c_str());
        return false;
    }
    writeIntAttribute(root, "VERSION", kFileVersion);
    QV::XML::Node head;
    root.addChild("HEAD", nullptr, &head);
    head.addAttribute("COMPANY", ControlAccessorManagerInput::sc_szCompany);
    head.addWCharAttribute(L"PROGRAM", program.getBuffer());
    // Works on a copy, in which a live fader overrides the stored index: with 12 at 1 and 30 at 3
    // stored and a fader of 12 at 4, the file gets 12 at 4 and 30 at 3.
    std::map<unsigned, unsigned> resolutions = m_resolutions;
    for (const auto& [id, accessors] : m_registry)
        if (!accessors.empty())
            resolutions[id] = (*accessors.begin())->getSlider()->getResolution();
    for (const auto& [id, resolution] : resolutions)
    {
        QV::XML::Node node;
        root.addChild("ACCESSOR", nullptr, &node);
        writeIntAttribute(node, "ID", static_cast<int32_t>(id));
        writeIntAttribute(node, "RESOLUTION", static_cast<int32_t>(resolution));
    }
    return document.write(file);
}

} // namespace mapping
