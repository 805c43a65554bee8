// The brigade member hours dialog (TForm132).
#pragma once

#include <QDialog>

class DigitEdit;
class QLabel;
class QPushButton;

// Asks for the hours a brigade member worked.
class TForm132 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm132(QWidget *parent = nullptr);
    ~TForm132() override;

    QLabel *Label1; // the worker's name, set by the opener
    QLabel *Label2;
    DigitEdit *Edit1;
    QPushButton *Button1;
    QPushButton *Button2;

    // The confirmed hours (valid after an accepted result).
    int hours() const { return m_hours; }

    // "Запись": accepts a positive whole number, otherwise says why and
    // closes as cancelled.
    void confirm();

private:
    int m_hours = 0;
};

extern TForm132 *Form132;
