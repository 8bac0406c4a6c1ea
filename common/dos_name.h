// File names as DOS users have them: DOS was blind to the case of names, so files copied from a
// DOS disk (KONPHIG.SYS, IBM.STK) must still be found when the programs ask for konphig.sys or
// ibm.STK, and be replaced rather than joined by a second file beside them.
#pragma once

#include <string>

// The name to open or replace for `name`: `name` itself where the folder holds a file of that
// exact name; else the
// first name in byte order, in the same folder, that differs from it only in the case of ASCII
// letters; else `name` as given (a new file gets the name as typed). Only the last part of the
// path is looked up so: the folders on the way are used as given.
std::string caseBlindName(const std::string& name);
