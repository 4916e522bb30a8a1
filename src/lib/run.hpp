// The program's start-up routine.
#pragma once

namespace tolvik {

// Builds the application, runs its event loop and answers the exit code.
int run(int argc, char** argv);

}  // namespace tolvik
