// What the Windows services share: the programs' names (UTF-8) as the system's wide names and
// back, and Win32 errors as DOS error numbers. Windows only.
#pragma once

#include <string>
#include <string_view>

std::wstring wideName(std::string_view utf8);
std::string utf8Name(std::wstring_view wide);
// Win32 errors 2 to 5 are DOS's own numbers; a full disk is 101; `otherwise` for the rest.
int dosErrorFromWin32(unsigned long error, int otherwise);
