// A list of suggestions under a text field, filled as the user types.
#include "SuggestionList.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {
constexpr int KeyRole = Qt::UserRole + 1;
}

// The parent is the field's window, so the list is a child laid over that window's widgets, and
// its geometry is in that window's coordinates.
SuggestionList::SuggestionList(QLineEdit *field, Suggest suggest, std::function<QString(const QString &)> nothingFound,
                               std::function<bool()> settled)
    : QListWidget(field->window()), m_field(field), m_suggest(std::move(suggest)),
      m_nothingFound(std::move(nothingFound)), m_settled(std::move(settled))
{
    // The field keeps the keyboard; the list is only looked at and clicked.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::Box);
    hide();
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        // textEdited fires only for the user's edits, not for setText, so filling the field from a
        // taken row does not reopen the list. A blank text hides it.
        if (text.trimmed().isEmpty())
            hide();
        else
            refresh();
    });
    connect(this, &QListWidget::itemClicked, this, &SuggestionList::take);
}

bool SuggestionList::refresh()
{
    const QString text = m_field->text();
    const QVector<Suggestion> found = m_suggest(text);
    clear();
    // At most MostRows rows: with 11 matches, 8 rows are listed and a note says 3 more remain.
    for (int i = 0; i < found.size() && i < MostRows; ++i) {
        auto *item = new QListWidgetItem(found.at(i).label, this);
        item->setData(KeyRole, found.at(i).key);
    }
    // Lines that say something are not rows to take.
    const auto note = [this](const QString &text) {
        auto *item = new QListWidgetItem(text, this);
        // NoItemFlags disables the line, and take and step skip disabled lines, so a note is never
        // taken or moved to.
        item->setFlags(Qt::NoItemFlags);
    };
    if (found.size() > MostRows)
        note(QStringLiteral("… и ещё %1: допишите, чтобы сузить список").arg(found.size() - MostRows));
    if (found.isEmpty())
        note(m_nothingFound(text.trimmed()));
    // The first row is current, so Enter takes the best match without any Up or Down.
    setCurrentRow(found.isEmpty() ? -1 : 0);
    place();
    show();
    raise();
    return !found.isEmpty();
}

void SuggestionList::place()
{
    QWidget *window = parentWidget();
    const int rows = count();
    const int rowHeight = rows > 0 ? sizeHintForRow(0) : fontMetrics().height();
    int width = m_field->width();
    // Wide enough for the longest line plus 16 pixels of margin, but never narrower than the
    // field.
    for (int i = 0; i < rows; ++i)
        width = std::max(width, fontMetrics().horizontalAdvance(item(i)->text()) + 16);
    const QPoint below = m_field->mapTo(window, QPoint(0, m_field->height()));
    // Clipped so that it ends 4 pixels short of the window's right edge.
    width = std::min(width, window->width() - below.x() - 4);
    // Tall enough for every row, since the scroll bars are always off.
    setGeometry(below.x(), below.y(), width, rows * rowHeight + 2 * frameWidth());
}

void SuggestionList::take(QListWidgetItem *item)
{
    if (!item || !(item->flags() & Qt::ItemIsEnabled))
        return;
    const int key = item->data(KeyRole).toInt();
    // Hidden before taken is emitted, so the receiver finds the list closed.
    hide();
    emit taken(key);
}

void SuggestionList::step(int by)
{
    int row = currentRow();
    // Moves to the nearest enabled line in that direction; when there is none, the current row
    // stays. From row -1, Up tries -2 and stays.
    for (int next = row + by; next >= 0 && next < count(); next += by) {
        if (item(next)->flags() & Qt::ItemIsEnabled) {
            row = next;
            break;
        }
    }
    setCurrentRow(row);
}

bool SuggestionList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field)
        return QListWidget::eventFilter(watched, event);
    // Losing focus or hiding the field closes the list; returning false lets the field handle the
    // event as usual.
    if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide) {
        hide();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Enter with Ctrl, Shift or Alt is not treated as taking a row and goes on to the field.
    const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                       && !(key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier));
    switch (key->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (!isVisible())
            return false;
        step(key->key() == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_Escape:
        if (!isVisible())
            return false; // the window's own Esc
        hide();
        return true;
    case Qt::Key_F4:
        if (m_browse && m_browse->isEnabled())
            m_browse->click();
        // F4 is swallowed even when there is no browse button or it is disabled.
        return true;
    default:
        break;
    }
    if (!enter)
        return false;
    // Order: a highlighted row is taken first; otherwise a settled field passes on; otherwise the
    // text is looked up now.
    if (isVisible() && currentItem() && (currentItem()->flags() & Qt::ItemIsEnabled)) {
        take(currentItem());
    } else if (m_settled()) {
        hide();
        emit passed();
    } else if (refresh()) {
        // Typed and Enter at once (a scanner): the best row, as a person's Enter takes it.
        take(item(0));
    }
    // Every plain Enter ends here, so the field never receives it.
    return true;
}
