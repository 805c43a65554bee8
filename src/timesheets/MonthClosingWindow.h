// "Закрыть месяц": closing a month for changes, and opening it again.
#pragma once

#include <QDate>
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Shows whether the chosen month is closed and which months are; closes it
// after showing what is unfinished in it, or opens it again. Administrators
// reach it from "Табель".
class MonthClosingWindow : public QDialog
{
    Q_OBJECT

public:
    explicit MonthClosingWindow(QWidget *parent = nullptr);
    ~MonthClosingWindow() override;

    QComboBox *ComboBox1; // month
    QSpinBox *SpinYear;
    QLabel *LabelState;
    QLabel *LabelClosed;
    QLineEdit *EditReason;     // why a closed month is opened again
    QLabel *LabelGuard;        // shown where the database's guard is missing
    QPushButton *ButtonClose;  // "Закрыть месяц"
    QPushButton *ButtonReopen; // "Открыть месяц"
    QPushButton *ButtonExit;   // "Выход"

    // Set up on the month of a date and shown modally.
    void openFor(const QDate &date);
    // The menu's "Закрыть месяц…": the month before today's, the one whose
    // pay was just handed over (as the reports open).
    void openForPreviousMonth(const QDate &today = QDate::currentDate());
    void closeMonth();
    void reopenMonth();

private:
    void showState();
    int month() const;
    int year() const;
};

extern MonthClosingWindow *FormCloseMonth;
