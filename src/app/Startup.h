// Start-up: the journal, every other window once, then the message loop.
#pragma once

class QApplication;

// Start-up in its fixed order: the journal (which opens the connection and the
// login), then every other window once, then the message loop. Returns the
// program's exit code: 2 when the command line or the workstation's file
// could not be used.
int runApplication(QApplication &app);

// The windows created after the journal and the login, in start-up order.
void createWindows();

// Russian decimal comma and DD.MM.YYYY dates, whatever the machine's locale.
void installRussianLocale();

// Qt's own texts in Russian (file and print dialogs, the preview's tool tips,
// a text field's menu, message box buttons) from the translations Qt ships;
// false when they are not installed.
bool installQtTranslations();

// The windows are laid out for Tahoma and the reports for Arial; where those
// are missing, the metric-compatible Liberation Sans takes their place.
void installFontSubstitutes();
