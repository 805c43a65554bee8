// "Коды доступа": an administrator gives each role a code of the plant's own.
#include "AccessCodesWindow.h"

#include "app/AccessCodes.h"
#include "data/DataModule.h"
#include "widgets/Dialogs.h"
#include "widgets/Widgets.h"

#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The one window now open, or null; the constructor sets it and the destructor clears it only
// while it still names this window, so destroying an older window never clears a newer one.
AccessCodesWindow *FormAccessCodes = nullptr;

AccessCodesWindow::AccessCodesWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAccessCodes"));
    setWindowTitle(QStringLiteral("Коды доступа"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    FormAccessCodes = this;

    ComboRole = widgets::named(new QComboBox(this), "ComboRole");
    // Each item carries its role as an int, which save() turns back into a Role, so the list
    // follows roles::all() and shows each role's caption.
    for (const roles::RoleNames &r : roles::all())
        ComboRole->addItem(r.caption, int(r.role));
    const auto hidden = [this](const char *name) {
        auto *edit = widgets::named(new QLineEdit(this), name);
        edit->setEchoMode(QLineEdit::Password);
        // setMaxLength counts characters, not bytes, so a code that fits here can still exceed
        // MaximumBytes in UTF-8 (40 Cyrillic letters are 80 bytes), and setCode then refuses it.
        edit->setMaxLength(access_codes::MaximumBytes);
        return edit;
    };
    EditCode = hidden("EditCode");
    EditRepeat = hidden("EditRepeat");
    LabelState = widgets::named(new QLabel(this), "LabelState");
    LabelState->setWordWrap(true);
    ButtonSave = widgets::makeButton(this, "ButtonSave", QStringLiteral("Сохранить"));
    ButtonExit = widgets::makeButton(this, "ButtonExit", QStringLiteral("Выход"));
    ButtonSave->setDefault(true);
    ButtonExit->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Роль:"), ComboRole);
    form->addRow(QStringLiteral("Новый код:"), EditCode);
    form->addRow(QStringLiteral("Ещё раз:"), EditRepeat);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(LabelState);
    layout->addStretch(1);
    layout->addLayout(widgets::buttonBar({ButtonSave}, {ButtonExit}));
    setFixedSize(380, 220);

    connect(ButtonSave, &QPushButton::clicked, this, dialogs::handler(this, &AccessCodesWindow::save));
    connect(ButtonExit, &QPushButton::clicked, this, &QDialog::reject);
}

AccessCodesWindow::~AccessCodesWindow()
{
    // Compared first, so that a second window made later keeps its own pointer.
    if (FormAccessCodes == this)
        FormAccessCodes = nullptr;
}

void AccessCodesWindow::open()
{
    // The fields are emptied before each showing so that no code typed earlier stays in them, and
    // showState asks the server again, so the listing is current.
    EditCode->clear();
    EditRepeat->clear();
    showState();
    EditCode->setFocus();
    dialogs::exec(this);
}

void AccessCodesWindow::showState()
{
    // Roles not in the server's list are shown as signing in with the program's built-in code.
    const QVector<Role> own = access_codes::rolesWithOwnCode(*DataModule6);
    QStringList lines;
    for (const roles::RoleNames &r : roles::all())
        lines.append(r.caption + (own.contains(r.role) ? QStringLiteral(": свой код") : QStringLiteral(": код программы")));
    LabelState->setText(lines.join(QLatin1Char('\n')));
}

void AccessCodesWindow::save()
{
    const QString caption = QStringLiteral("Коды доступа");
    // The raw texts are compared before trimming, so "abcd " and "abcd" differ here even though
    // setCode would trim both to the same code.
    if (EditCode->text() != EditRepeat->text()) {
        dialogs::error(QStringLiteral("Коды в двух полях не совпадают. Введите новый код дважды одинаково."), this);
        return;
    }
    const auto role = Role(ComboRole->currentData().toInt());
    // Only Refused is handled here; any other exception leaves save() before the fields are
    // cleared or the state is reread.
    try {
        access_codes::setCode(*DataModule6, role, EditCode->text());
    } catch (const access_codes::Refused &refused) {
        dialogs::error(refused.text(), this);
        return;
    }
    // This runs only after setCode has returned, so a refused code stays typed for correction.
    EditCode->clear();
    EditRepeat->clear();
    showState();
    dialogs::message(QStringLiteral("Код роли «%1» изменён. Прежний код этой роли больше не действует.").arg(ComboRole->currentText()),
                     caption, dialogs::Icon::Information, dialogs::Buttons::Ok, this);
}
