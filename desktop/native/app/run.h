// The application entry: creates the web context, the page scheme, the asset server, the
// command bridge with its plug-ins and the one window, then runs the event loop. Returns the
// exit status when the window has been closed. Main thread only.
//
// Options: --automation lets WebKitWebDriver drive the window (the end-to-end tests).
#pragma once

namespace sorvena {

int run(int argc, char** argv);

}  // namespace sorvena
