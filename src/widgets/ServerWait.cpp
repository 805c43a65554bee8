// The small window that says the program waits for the database server to come back.
#include "ServerWait.h"

#include "data/Connection.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

TServerWait::TServerWait(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TServerWait"));
    setWindowTitle(QStringLiteral("Нет связи с сервером"));
    // Nothing else may be pressed meanwhile: the action that waits goes on
    // by itself once a server answers.
    setWindowModality(Qt::ApplicationModal);
    LabelWait = new QLabel(this);
    LabelWait->setObjectName(QStringLiteral("LabelWait"));
    LabelWait->setWordWrap(true);
    LabelWait->setMinimumWidth(420);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelWait);
}

void TServerWait::watch(Connection &connection)
{
    connection.setWaitNotice([this](int waitedMs, int limitMs) { update(waitedMs, limitMs); });
}

void TServerWait::update(int waitedMs, int limitMs)
{
    if (waitedMs < 0) {
        hide();
        return;
    }
    LabelWait->setText(QStringLiteral("Нет связи с сервером базы данных. Программа подключается заново: если основной "
                                      "сервер остановился, работу примет резервный.\n\nПрошло %1 с (ждём до %2 с). "
                                      "Ничего не нажимайте: действие продолжится само, и ничего не запишется дважды.")
                           .arg(waitedMs / 1000)
                           .arg(limitMs / 1000));
    if (!isVisible())
        show();
    // Painted, but no keys or clicks reach the windows behind while the
    // action waits in the middle of its handler.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
