#include "common/command_tail.h"

std::string processCommandTail(int argc, const char* const* argv) {
    return joinCommandTail(argc, argv);
}

std::string dosFileName(std::string_view name) {
    return std::string(name.substr(0, dosFileNameMax));
}

std::string nameOnScreen(std::string_view name) {
    return std::string(name);
}
