// The worker card (TForm2).
#pragma once

#include <QDialog>
#include <QVariant>

class Command;
class LookupCombo;
class QLineEdit;
class QPushButton;
class Table;

// The worker card: one worker entered (Tag 1) or changed (Tag 2).
class TForm2 : public QDialog
{
    Q_OBJECT

public:
    enum Mode { Add = 1, Change = 2 };

    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

    int Tag = Add;
    int workerKey = 0;

    QLineEdit *Edit1;
    LookupCombo *LCB_department;
    LookupCombo *LCB_staffpos;
    LookupCombo *LCB_roles;
    QPushButton *Button1;
    QPushButton *Button2;
    Command *cmd_person;

    // Closes and reopens the three lookup tables.
    void reopenLookups();
    // Sets the card up to change a worker: his name, and the lookups showing
    // what is stored for him (his position text where a department or a
    // position of that name exists, nothing otherwise).
    void prepareChange(int id, const QString &fio, const QString &position);
    // "Записать".
    void save();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Table *m_department;
    Table *m_staffpos;
    Table *m_roles;
    // What the worker being changed has stored, and the department the card
    // showed for it: a card whose department was left as shown writes the
    // stored text back.
    QString m_storedPosition;
    QVariant m_shownDepartment;
};

extern TForm2 *Form2;
