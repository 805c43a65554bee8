// "Коды доступа": an administrator gives each role a code of the plant's own.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The four roles, whether each signs in with its own code or the built-in
// one, and a new code for the chosen role typed twice, hidden as typed.
class AccessCodesWindow : public QDialog
{
    Q_OBJECT

public:
    explicit AccessCodesWindow(QWidget *parent = nullptr);
    ~AccessCodesWindow() override;

    QComboBox *ComboRole;
    QLineEdit *EditCode;
    QLineEdit *EditRepeat;
    QLabel *LabelState;
    QPushButton *ButtonSave; // "Сохранить"
    QPushButton *ButtonExit; // "Выход"

    // Shown modally with both fields empty.
    void open();
    void save();

private:
    void showState();
};

extern AccessCodesWindow *FormAccessCodes;
