// Everything that one conversion keeps from start to end. The DOS program held it in globals;
// here it is one value that runConverter owns, so that every run (and every test) starts afresh.
#pragma once

#include <string>

#include "converter/capture.h"

struct ConverterState {
    std::string sourceName;       // parameter 1, cut to 12 characters: the capture file
    std::string targetName;       // parameter 2 + ".STK", cut to 12 characters: the plot file
    std::string targetParameter;  // parameter 2 as typed, for line 1 of the plot file
    RowTable table;
};
