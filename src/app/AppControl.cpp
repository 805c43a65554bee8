// Ending the program from anywhere, whatever loop is running.
#include "AppControl.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace app {
namespace {
bool quitFlag = false;
bool loopsLeft = false;
} // namespace

void requestQuit()
{
    quitFlag = true;
    // Leaves every running loop, modal ones included. Before the message loop
    // has begun the flag alone keeps start-up from entering it.
    if (QThread::currentThread()->loopLevel() > 0) {
        loopsLeft = true;
        QCoreApplication::exit(0);
    }
}

bool quitRequested() { return quitFlag; }

void resetQuitRequest()
{
    quitFlag = false;
    if (loopsLeft) {
        // An ended loop leaves the thread refusing new loops until the
        // application's own loop has run once.
        loopsLeft = false;
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
}

} // namespace app
