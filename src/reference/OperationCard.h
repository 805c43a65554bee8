// The operation card (TForm10).
#pragma once

#include <QDialog>

class Command;
class QComboBox;
class QLineEdit;
class QPushButton;

// The operation card: an operation added (Tag 1) or given another product,
// kind or finished/semi-finished mark (Tag 2). Prices are kept in its norms.
class TForm10 : public QDialog
{
    Q_OBJECT

public:
    enum Mode { Add = 1, Change = 2 };

    explicit TForm10(QWidget *parent = nullptr);
    ~TForm10() override;

    int Tag = Add;
    QLineEdit *Edit1; // product
    QLineEdit *Edit2; // operation kind
    QComboBox *ComboBox1;
    QPushButton *Button1, *Button2, *Button3, *Button4;
    // The first norm row of a new operation.
    Command *norm_ins;

    int productId = 0;
    int kindId = 0;

    void pickProduct();
    void pickKind();
    void save();

protected:
    void showEvent(QShowEvent *event) override;
};

extern TForm10 *Form10;
