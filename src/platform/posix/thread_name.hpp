// Naming the calling thread, so debuggers and process lists show what it is.
#pragma once

namespace tolvik {

// At most 15 characters are kept.
void name_this_thread(const char* name);

}  // namespace tolvik
