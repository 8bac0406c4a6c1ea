#include "textwin/textwin.h"
