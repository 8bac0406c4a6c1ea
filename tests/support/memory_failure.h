// Memory requests of the test program that can be made to fail, to see what a failed request
// does to the program.
#pragma once

// After `successes` more successful memory requests the next one fails with std::bad_alloc, once.
void failMemoryRequestAfter(int successes);
// True once the armed failure has happened; disarms it either way.
bool memoryRequestFailed();
