/*
 * Builds a login dialog in code: a masked password field stretched across one row beside a default
 * button and a cancel button that rejects the dialog, plus a child timer set to five seconds but
 * not started here.
 */
#include "TForm23.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

TForm23 *Form23 = nullptr;

TForm23::TForm23(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form23"));
    setWindowTitle(QStringLiteral("Авторизация"));

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Button1 = new QPushButton(QStringLiteral("Вход"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);

    auto *row = new QHBoxLayout(this);
    row->addWidget(Edit1, 1);
    row->addWidget(Button1);
    row->addWidget(Button2);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    resize(330, 44);
}

TForm23::~TForm23()
{
    // Clears the global only when it names this dialog, so destroying another instance leaves it
    // as it was.
    if (Form23 == this)
        Form23 = nullptr;
}
