// Ending the program from anywhere, whatever loop is running.
#pragma once

// Ending the program from anywhere: the message loop (and any modal loop) is
// left, and start-up does not enter it when the end came first.
namespace app {
void requestQuit();
bool quitRequested();
// Tests start each case with a program that has not been told to end.
void resetQuitRequest();
} // namespace app
