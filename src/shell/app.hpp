#pragma once

namespace orlan::shell {

// Starts the application: builds the context, opens the window "main" and
// runs the GTK event loop until the window closes. Returns the exit status.
int run(int argc, char** argv);

}  // namespace orlan::shell
