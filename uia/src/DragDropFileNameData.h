// The drag data of files dragged into a window from outside the program: their names.
#pragma once

#include "gp/src/FileName.h"
#include "uia/src/DragDropData.h"

#include <vector>

namespace QV::UIA
{

class DragDropFileNameData : public DragDropData
{
public:
    std::vector<GP::FileName> m_collFileNames;
};

} // namespace QV::UIA
