// The login window (TForm23): the access code decides the user's role.
#pragma once

#include "app/Roles.h"

#include <QDeadlineTimer>
#include <QDialog>

class QLineEdit;
class QPushButton;
class QTimer;

// The login window, the application's main window: the access code decides
// the role of the user, whose restrictions are set before the journal shows.
class TForm23 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm23(QWidget *parent = nullptr);
    ~TForm23() override;

    QLineEdit *Edit1;
    QPushButton *Button1;
    QPushButton *Button2;
    QTimer *Timer1;

    // Handlers, callable by tests as the user would trigger them.
    void activate();
    void signIn();

    // Closing the login ends the program ("Отмена", Esc, the window's close
    // button, or the journal closing after a sign-in).
    void reject() override;

    // While the server waits before answering the next code (after several
    // wrong ones in a row, from any station), the window counts down and
    // keeps what is typed.
    bool isWaiting() const { return m_waiting; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyRestrictions(Role role);
    void waitBeforeNextCode(int ms);
    void showWaitLeft();
    bool m_waiting = false;
    // A code sent while the window waits is answered when the wait ends.
    bool m_pending = false;
    QTimer *m_countdown = nullptr;
    QDeadlineTimer m_waitEnds;
};

extern TForm23 *Form23;
