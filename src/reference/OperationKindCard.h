// The operation kind card (TForm9).
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The operation kind card: one kind entered (Tag 1) or renamed (Tag 2),
// written through the kinds list itself.
class TForm9 : public QDialog
{
    Q_OBJECT

public:
    enum Mode { Add = 1, Change = 2 };

    explicit TForm9(QWidget *parent = nullptr);
    ~TForm9() override;

    int Tag = Add;
    QLineEdit *Edit1;
    QPushButton *Button1;
    QPushButton *Button2;

    void save();

protected:
    void showEvent(QShowEvent *event) override;
};

extern TForm9 *Form9;
