// What the reference list windows share: search, pickers, button bars.
#include "ListWindow.h"

#include "data/Dataset.h"
#include "data/SqlFormat.h"
#include "widgets/Dialogs.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

ListWindow::ListWindow(QWidget *parent) : QDialog(parent) {}

// The data source is owned by the window and hands the dataset to the grid, which is named
// "DBGrid1".
DBGrid *ListWindow::makeGrid(Dataset *dataset, const QVector<GridColumn> &columns, const QVector<bool> &visible)
{
    auto *source = new DataSource(this);
    source->setDataSet(dataset);
    auto *grid = new DBGrid(this);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->setGridColumns(columns, visible);
    grid->setDataSource(source);
    return grid;
}

QLineEdit *ListWindow::makeSearchField(const QString &placeholder)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("Edit1"));
    edit->setPlaceholderText(placeholder);
    return edit;
}

// The dataset comes through a function that is called at each search and each arrow key, so the
// one in use at that moment is filtered. From now on every change of the field's text runs
// applySearch.
void ListWindow::setSearch(QLineEdit *edit, std::function<Dataset *()> dataset, const QString &field,
                           SearchKeys keys, std::function<QString()> baseFilter, SearchMatch match)
{
    m_match = match;
    m_search = edit;
    m_dataset = std::move(dataset);
    m_field = field;
    m_keys = keys;
    m_baseFilter = std::move(baseFilter);
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, &ListWindow::applySearch);
}

void ListWindow::applySearch()
{
    Dataset *data = m_dataset();
    const QString text = m_search->text();
    // With Anywhere, a field of only spaces counts as empty; otherwise only an empty field does,
    // so leading spaces are searched for.
    const bool ends = m_match == SearchMatch::Anywhere ? text.trimmed().isEmpty() : text.isEmpty();
    if (ends) {
        const QString base = m_baseFilter ? m_baseFilter() : QString();
        // An empty search leaves only the base filter, or none at all.
        if (base.isEmpty()) {
            data->setFiltered(false);
        } else {
            data->setFilter(base);
            data->setFiltered(true);
        }
        return;
    }
    // Anywhere matches the text at any place, otherwise only at the start: "ив" gives %ив% or ив%,
    // quoted by sql::quote after "like".
    const QString pattern = m_match == SearchMatch::Anywhere ? QLatin1Char('%') + text + QLatin1Char('%')
                                                             : text + QLatin1Char('%');
    QString filter = m_field + QStringLiteral(" like ") + sql::quote(pattern);
    const QString base = m_baseFilter ? m_baseFilter() : QString();
    if (!base.isEmpty())
        filter = base + QStringLiteral(" and ") + filter;
    data->setFilter(filter);
    data->setFiltered(true);
}

bool ListWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Up and Down move the dataset's current record instead of the cursor in the field, and
        // are consumed.
        if (key->key() == Qt::Key_Up) {
            m_dataset()->prior();
            return true;
        }
        if (key->key() == Qt::Key_Down) {
            m_dataset()->next();
            return true;
        }
        if (m_keys == SearchKeys::TypingOnly) {
            // Pasting is typing too, and Tab still leaves the field.
            const bool typing = (!key->text().isEmpty() && key->text().at(0).isPrint())
                                || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Return
                                || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape
                                || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab
                                || key->matches(QKeySequence::Paste);
            // With TypingOnly, cursor keys and Ctrl combinations other than paste are consumed and
            // never reach the field.
            if (!typing)
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ListWindow::preparePicker(QPushButton *take, std::initializer_list<QPushButton *> hidden)
{
    take->setText(QStringLiteral("Выбрать"));
    // As the default button it is taken by Enter in the search field.
    take->setDefault(true);
    take->show();
    for (QPushButton *b : hidden)
        b->hide();
    if (m_search) {
        m_search->show();
        // A search left from before is cleared, which through applySearch puts the list back to
        // its base filter.
        m_search->clear();
    }
}

bool ListWindow::runPicker(int mode, Dataset *data, QPushButton *take, std::initializer_list<QPushButton *> hidden,
                           bool hideSearchAfter, const std::function<void()> &place)
{
    Tag = mode;
    data->open();
    preparePicker(take, hidden);
    if (place)
        place();
    // picked is read after the modal run; only a value of 1 set while the window was open counts
    // as a pick.
    picked = 0;
    // Run through the dialogs seam, so tests can answer for the window.
    dialogs::exec(this);
    // hideSearchAfter relies on a search field set by setSearch.
    if (hideSearchAfter) {
        take->setDefault(false);
        m_search->clear(); // the list is whole again for the next opener
        m_search->hide();
    }
    // The dataset is open only while the picker runs.
    data->close();
    return picked == 1;
}

void ListWindow::prepareManagement(QPushButton *take, std::initializer_list<QPushButton *> shown)
{
    take->setText(QStringLiteral("Изменить"));
    take->setDefault(false);
    for (QPushButton *b : shown)
        b->show();
    // The whole list, whatever a picker searched for last.
    if (m_search)
        m_search->clear();
}

void ListWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Showing the window drops any earlier pick.
    picked = 0;
    if (m_search && m_search->isVisible())
        m_search->setFocus();
}

void ListWindow::returnToRow(Dataset *dataset, int number)
{
    // number is a record number from 1; 0, negatives and numbers beyond the record count leave the
    // current record as it is.
    if (number > 0 && number <= dataset->recordCount())
        dataset->setRecNo(number);
}
