// An observer of a splitter: told the split ratio after every move of the boundary.
#pragma once

class SplitterControlSink
{
public:
    virtual void onSplitterRatioChanged(float ratio) {}

protected:
    ~SplitterControlSink() = default;
};
