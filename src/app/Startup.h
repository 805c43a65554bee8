// Start-up: the journal, every other window once, then the message loop.
#pragma once

class QApplication;

// Start-up in its fixed order: the journal (which opens the connection and the
// login), then every other window once, then the message loop. Returns the
// program's exit code.
int runApplication(QApplication &app);

// The windows created after the journal and the login, in start-up order.
void createWindows();

// Russian decimal comma and DD.MM.YYYY dates, whatever the machine's locale.
void installRussianLocale();

// The windows are laid out for Tahoma and the reports for Arial; where those
// are missing, the metric-compatible Liberation Sans takes their place.
void installFontSubstitutes();
