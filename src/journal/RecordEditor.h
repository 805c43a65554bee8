// The production record editor (TForm11) and its brigade area.
#pragma once

#include "data/Transaction.h"
#include "journal/TypeAhead.h"
#include "reference/PriceList.h"
#include "reference/WorkerList.h"

#include <QDate>
#include <QDialog>

#include <optional>

class Command;
class Dataset;
class DBGrid;
class DigitEdit;
class QCheckBox;
class DatePicker;
class QLabel;
class QLineEdit;
class QPushButton;
class RadioGroup;
class SuggestionList;

// The production record editor: adds, changes and copies one record of the
// journal's current shift, keeps the hours timesheet's cell of the day, and
// shares a saved record's extra pay among a brigade.
class TForm11 : public QDialog
{
    Q_OBJECT

public:
    enum Mode { None = 0, Add = 1, Change = 2, Copy = 3 };

    explicit TForm11(QWidget *parent = nullptr);
    ~TForm11() override;

    int Tag = None;

    QLineEdit *Edit1;   // worker: typed (name or personnel number) or from the picker
    QPushButton *Button3;
    QLineEdit *Edit2;   // "marka; kind; Готовая продукция|Заготовки": typed or from the picker
    QPushButton *Button4;
    DigitEdit *Edit3;   // quantity
    DigitEdit *Edit6;   // hours
    DigitEdit *Edit5;   // colour
    QLabel *Label6;
    DatePicker *DTimeP;
    DigitEdit *Edit4;   // rejects
    QLineEdit *Edit8;   // base price
    QLineEdit *Edit7;   // final price
    QLineEdit *Edit9;   // quantity x price
    QCheckBox *CheckBox1; // "Доп. оплата"
    RadioGroup *RadioGroup1;
    DBGrid *DBGrid1;
    QPushButton *Button5, *Button7, *Button6; // brigade: add, remove, save
    QPushButton *Button1; // "Запись"
    QPushButton *ButtonNext; // "Запись и следующая"
    // What the typed name or number, mark or code matches, under the field.
    SuggestionList *WorkerSuggestions, *OperationSuggestions;
    QPushButton *Button2; // close
    // Says at once, over the fields, that the record's month is closed.
    QLabel *LabelClosed;

    double price = 0;
    double basePrice = 0;
    int workerId = 0;
    int itemId = 0;
    int operId = 0;
    int colour = 0;
    int currentRecordId = 0;
    // The record a change or copy was opened on (set by the journal): the
    // change writes this record whatever row the journal's list is on.
    int recordId = 0;
    // The brigade member being added.
    int memberId = 0;
    double memberHours = 0;
    double memberRate = 0;

    // Brigade members of the saved record; SmenaIU changes records and list
    // rows, ins_smena inserts a record and reads its id back.
    Dataset *person;
    Command *SmenaIU;
    Dataset *ins_smena;
    Command *ins_person;

    // Each showing by the journal starts with the brigade area reset.
    void prepareForShowing();
    // Empties the record's fields for a new record of the same day (the date
    // is left as it is); with keepOperation the operation, its prices and
    // its colour stay.
    void startNewRecord(bool keepOperation);

    // Handlers, callable by tests as the user would trigger them.
    void pickWorker();
    void pickOperation();
    void recalculate();
    void save();
    // "Запись и следующая": saves the record (after a save: the brigade's
    // shares when "Доп. оплата" is ticked), then starts the next record of
    // the same day and shift with the same operation.
    void saveAndNext();
    void addMember();
    void removeMember();
    void saveBrigade();

    // Closing in any way drops the brigade rows left and returns to editing.
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool saveRecord();
    // What a pick gives the record, whether from a picker or typed.
    void takeWorker(const TForm5::Pick &pick);
    void takeOperation(const TForm4::Pick &pick);
    // A name or mark typed anew is no choice until a row is taken.
    void forgetWorker();
    void forgetOperation();
    void buildSuggestions();
    // Moves the keyboard on to the next field to fill.
    void goTo(QLineEdit *field);
    // The reference lists the fields match against, read once an opening.
    std::optional<QVector<typeahead::Worker>> m_workers;
    std::optional<QVector<typeahead::Operation>> m_operations;
    bool m_saved = false;
    bool isPainting() const;
    void switchColour();
    // Shows or hides LabelClosed for the record's day (and, for a change, the
    // day it had when opened: moving it out is refused as well).
    void showClosedMonth();
    QDate m_openedDay;
    // One key per save: a save cut off by a lost connection and repeated
    // (by pressing "Запись" again) keeps the key, so it is kept only once.
    db::SaveKey m_saveKey;
    db::SaveKey m_brigadeKey;
    void setSavedState(bool saved);
    void brigadeToggled(bool on);
    void reopenBrigade();
    void writeBrigade();
    // Brigade rows of the saved record that were not saved are not kept.
    void dropBrigadeRows();
    void refreshJournal();
    void finishClosing();
};

extern TForm11 *Form11;
