// The small window that says the program waits for the database server to come back.
#pragma once

#include <QDialog>

class Connection;
class QLabel;

// Shown while the connection waits for a server that takes writes (the
// standby being promoted after the primary died): what happens, how long so
// far, and that nothing needs to be pressed. Created once, reused.
class TServerWait : public QDialog
{
    Q_OBJECT

public:
    explicit TServerWait(QWidget *parent = nullptr);

    // Makes connection tell this window while it waits.
    void watch(Connection &connection);
    // waitedMs < 0: the wait is over.
    void update(int waitedMs, int limitMs);

    QLabel *LabelWait;
};
