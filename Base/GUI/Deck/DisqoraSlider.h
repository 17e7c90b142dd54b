// The application's slider looks: one of 21 fixed presets gives a toolkit slider its pictures,
// their offsets, its label settings and whether it shows its value text. Appearance only: range,
// steps, default and value come from the form resource and the control binding. User-interface
// thread only.
#pragma once

namespace QV::KGL
{
class SliderControl;
}

class DisqoraSlider
{
public:
    enum ESection : int
    {
        eMixerKnob = 0,
        eChannelGainKnob = 1,
        eMixerKnobSmall = 2,
        eSpareKnobSmall = 3,
        eChannelFXKnob = 4,
        eChannelEQKnob = 5,
        eChannelFXKnobSmall = 6,
        eChannelEQKnobSmall = 7,
        eTempoBarSlider = 8,
        eTempoBarSliderSmall = 9,
        eDetailsKnob = 10,
        eDetailsKnobAlt = 11,
        eChannelVolume = 12,
        eChannelVolumeSmall = 13,
        eCrossFader = 14,
        eCrossFaderSmall = 15,
        ePlayerVolume = 16,
        eSpareStrip = 17,
        eDeckTempoFaderMode4 = 18,
        eDeckTempoFader = 19,
        eDeckTempoFaderSmall = 20,
        eSectionCount = 21,
    };

    // Every section switches the resolution menu on, also one above 20, which changes nothing else.
    static void init(QV::KGL::SliderControl* slider, ESection section);
};
