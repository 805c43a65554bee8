// The nomenclature group card (TForm29).
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The nomenclature group card: a group added (Tag 1) or renamed and marked
// in or out of use (Tag 2).
class TForm29 : public QDialog
{
    Q_OBJECT

public:
    enum Mode { Add = 1, Change = 2 };

    explicit TForm29(QWidget *parent = nullptr);
    ~TForm29() override;

    int Tag = Add;
    QLineEdit *Edit1;
    QCheckBox *CheckBox1; // "Не используется"
    QPushButton *Button1;
    QPushButton *Button6;

    void save();
};

extern TForm29 *Form29;
