// The controls whose changes the application handles; the deck logic creates the application's own.
#include "app/DisqoraApp.h"

#include "engine/logic/ApplicationControls.h"

namespace
{

// The deck focus control of the engine.
constexpr unsigned kDeckFocusSelect = 9;

std::vector<std::pair<unsigned, unsigned>> makeSubscriptions()
{
    std::vector<std::pair<unsigned, unsigned>> list;
    auto add = [&](unsigned sinkClass, std::initializer_list<std::pair<unsigned, unsigned>> ranges) {
        for (const auto& [first, last] : ranges)
            for (unsigned id = first; id <= last; ++id)
                list.emplace_back(id, sinkClass);
    };
    add(1, {{2748, 2748}, {2560, 2563}, {2576, 2579}, {2057, 2057}, {2056, 2056}, {2064, 2065}, {2067, 2070},
            {2240, 2240}, {2248, 2249}, {2252, 2252}, {2052, 2052}, {2245, 2247}, {2258, 2259}, {2238, 2238},
            {2241, 2244}, {2375, 2375}, {2385, 2388}, {2195, 2195}});
    add(2, {{kDeckFocusSelect, kDeckFocusSelect}, {2049, 2049}, {2176, 2176}, {2700, 2700}, {2177, 2178}});
    add(1, {{2200, 2217}, {2400, 2404}, {2218, 2223}});
    add(2, {{2598, 2599}});
    // The studio layer's: "Auto Play", "Live Mode" and "Deck Input Select".
    add(1, {{8194, 8195}, {129, 129}});
    return list;
}

} // namespace

const std::vector<std::pair<unsigned, unsigned>>& DisqoraApp::getControlSubscriptions()
{
    static const std::vector<std::pair<unsigned, unsigned>> s_list = makeSubscriptions();
    return s_list;
}

void DisqoraApp::subscribeControls()
{
    // The engine's own controls (deck focus) join once the engine does.
    for (const auto& [id, sinkClass] : getControlSubscriptions())
        if (Control* control = m_controls.getControlByID(id))
            control->addCallbackSink(this, sinkClass, -1);
}
