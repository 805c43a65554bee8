// The version watchdog that keeps every workstation on the database's program version.
#pragma once

// The version watchdog: records this build's stamp in the database when it is
// the newest, refreshes the decimal separator, and stops a program older than
// the stamp found there. Run at login and every 30 seconds by the journal.
// A refused statement is thrown to the caller.
void CheckBuildStamp();

class QWidget;

// The journal's timer: runs the watchdog every 30 seconds. While the server
// cannot be reached the loss is shown once, not at every tick; the boxes come
// back only after the connection worked again.
void CheckBuildStampInBackground(QWidget *parent);
