#pragma once

/// The program: builds the main window, runs the application delegate's launch steps and the
/// event loop, and takes every way of ending (Quit, SIGTERM, SIGINT, the end of the desktop
/// session) through the same quit path.
int applicationMain(int argc, char** argv);
