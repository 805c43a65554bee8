#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTimer;

// The login window, the application's main window: the access code decides
// the role of the user.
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
};

extern TForm23 *Form23;
