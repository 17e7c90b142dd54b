/*
 * Creation appends each control to an owning vector and records its position against its id, in a
 * flat table for small ids or a map for large ones. Lookups turn the id back into a position,
 * while the bulk passes walk the vector itself. Positions stay valid because controls leave the
 * vector only in the destructor.
 */
#include "controls/ControlManager.h"

ControlManager::ControlManager() : m_aiTable(kTableSize, -1) {}

ControlManager::~ControlManager()
{
    // Popped one by one because a vector's own destructor does not promise an element order.
    while (!m_vecControls.empty())
        m_vecControls.pop_back();
}

unsigned ControlManager::createControl(const String& name, unsigned id, unsigned channels, unsigned kind,
                                       int minimum, int maximum, int defaultValue)
{
    const auto position = static_cast<int32_t>(m_vecControls.size());
    m_vecControls.push_back(
        std::make_unique<Control>(name, id, channels, kind, minimum, maximum, defaultValue));
    if (id < kTableSize)
        m_aiTable[id] = position;
    else
        m_mapLargeIDs.emplace(static_cast<int32_t>(id), position);
    return static_cast<unsigned>(position);
}

Control* ControlManager::getControlByID(unsigned id) const
{
    int32_t position = -1;
    if (id < kTableSize)
    {
        position = m_aiTable[id];
    }
    else
    {
        auto found = m_mapLargeIDs.find(static_cast<int32_t>(id));
        if (found != m_mapLargeIDs.end())
            position = found->second;
    }
    // Both lookups leave -1 for an unknown id, so one test covers table and map.
    return position < 0 ? nullptr : m_vecControls[static_cast<size_t>(position)].get();
}

void ControlManager::processControlSinks(uint32_t classes, uint32_t dirtyBits)
{
    for (auto& control : m_vecControls)
        control->processSinks(classes, dirtyBits);
}

void ControlManager::processControlSinksFocusChange()
{
    for (auto& control : m_vecControls)
        control->processSinksFocusChange();
}

void ControlManager::removeCallbackSinks(ControlSink* sink)
{
    for (auto& control : m_vecControls)
        control->removeCallbackSink(sink);
}
