// Fields that take whole or decimal numbers only.
#pragma once

#include <QLineEdit>

// A field that takes digits only; editing keys still work.
class DigitEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DigitEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// A field for a decimal number: digits, and one point or comma, entered as a
// point; any other character is dropped.
class DecimalEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DecimalEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
