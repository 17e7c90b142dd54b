// A progress window's side as the collection jobs see it: the labels they showed, the steps they
// made, and a cancel that comes after a given number of labels.
#pragma once

#include "app/api/ProgressDialog.h"

#include <string>
#include <vector>

class ProgressRecorder : public ::ProgressDialog
{
public:
    void setProgressLabel(const String& label) override { labels.emplace_back(static_cast<const char*>(label)); }
    void progress() override { ++steps; }
    bool isCancelled() override { return cancelAfterLabels >= 0 && int(labels.size()) >= cancelAfterLabels; }

    std::vector<std::string> labels;
    int steps = 0;
    int cancelAfterLabels = -1;
};
