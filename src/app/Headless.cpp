// The command-line modes, without a window: month-end, exports, reports, closing, history, codes.
#include "Headless.h"

#include "app/ConnectionSettings.h"
#include "app/DatabaseRelease.h"
#include "app/MonthExport.h"
#include "app/AccessCodes.h"
#include "app/ConsoleInput.h"
#include "app/Roles.h"
#include "app/Startup.h"
#include "data/Connection.h"
#include "data/DbError.h"
#include "data/DataModule.h"
#include "data/Dataset.h"
#include "reports/PrintLayouts.h"
#include "reports/SummaryReports.h"
#include "timesheets/ChangeHistory.h"
#include "timesheets/MonthClosing.h"
#include "timesheets/MonthRebuild.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDialog>
#include <QGuiApplication>
#include <QMap>
#include <QTextStream>

#include <cstring>
#include <exception>

namespace {

const char *const CheckFlag = "--check";
const char *const RebuildFlag = "--rebuild";
const char *const ReportFlag = "--report";
const char *const ExportFlag = "--export";
const char *const CloseFlag = "--close";
const char *const ReopenFlag = "--reopen";
const char *const HistoryFlag = "--history";
const char *const SetCodeFlag = "--set-code";

int runMonthMode(int argc, char **argv);
int runReport(int argc, char **argv);
int runExport(int argc, char **argv);
int runSetCode(int argc, char **argv);

// Every mode and what runs it: what is not here is an unknown option.
struct Mode
{
    const char *flag;
    int (*run)(int argc, char **argv);
};
const Mode Modes[] = {
    {CheckFlag, runMonthMode},   {RebuildFlag, runMonthMode}, {CloseFlag, runMonthMode},
    {ReopenFlag, runMonthMode},  {HistoryFlag, runMonthMode}, {ReportFlag, runReport},
    {ExportFlag, runExport},     {SetCodeFlag, runSetCode},
};

// Opens the module's connection to the database and server of the command
// line; says why not on err when it cannot.
bool connect(TDataModule6 &module, const QString &database, const QString &server, QTextStream &err,
             connection_settings::Use use = connection_settings::Use::Writes)
{
    // Both or neither: a database without its server would quietly fall
    // back to the built-in target.
    if (!database.isEmpty() && server.isEmpty()) {
        err << "Укажите и базу данных, и сервер (например: kedr_erp srv-db) или не указывайте ни того, ни другого." << Qt::endl;
        return false;
    }
    const connection_settings::Choice target = connection_settings::forArguments(database, server);
    if (!target.problem.isEmpty()) {
        err << target.problem << Qt::endl;
        return false;
    }
    connection_settings::apply(*module.ADO_DB, target.target, use);
    // A terminal hears once that the program waits for the standby, and
    // once that it goes on.
    module.ADO_DB->setWaitNotice([&err, told = false](int waitedMs, int limitMs) mutable {
        if (waitedMs < 0) {
            if (told)
                err << "Ожидание сервера закончено." << Qt::endl;
            told = false;
        } else if (!told) {
            err << "Нет связи с сервером базы данных: программа ждёт, пока резервный сервер примет работу (до "
                << limitMs / 1000 << " с)…" << Qt::endl;
            told = true;
        }
    });
    try {
        module.ADO_DB->open();
        // Nothing runs on a database not brought to this release.
        if (const QString refusal = database_release::refusal(*module.ADO_DB); !refusal.isEmpty()) {
            err << refusal << Qt::endl;
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        err << "Нет связи с сервером базы данных. "
            << connection_settings::connectionFailure(target.target, QString::fromUtf8(e.what())) << Qt::endl;
        return false;
    }
}

// An action the server refused, for a terminal: what happened and what to
// check in Russian first, the server's own words after it.
QString failure(const std::exception &e)
{
    const QString detail = QString::fromUtf8(e.what());
    if (dynamic_cast<const ConnectionLost *>(&e))
        return detail;
    return QStringLiteral("Действие не выполнено: сервер базы данных отказал. Проверьте базу и сервер в командной строке "
                          "и права роли sys; если месяц закрыт, обратитесь к администратору.\nПодробности: ")
           + detail;
}

// Every option begins with "-"; no database, server, month, date or file of
// these calls does.
bool isOption(const QString &argument) { return argument.startsWith(QLatin1Char('-')); }

// What is wrong with a mode's arguments once it has taken its own options:
// an option left over belongs to another mode or to none. Empty when none is.
QString strayOption(const QStringList &arguments, const QString &mode)
{
    for (const QString &a : arguments)
        if (isOption(a))
            return QStringLiteral("Параметр %1 не подходит к %2.").arg(a, mode);
    return {};
}

// A call the mode refuses: what is wrong, when there is more to say than the
// usage, then the usage; exit code 2.
int refuse(QTextStream &err, const QString &why, const QString &usage)
{
    if (!why.isEmpty())
        err << why << Qt::endl;
    err << usage << Qt::endl;
    return 2;
}

// The month's changes as tab-separated text, a header line first.
int printHistory(TDataModule6 &module, int month, int year, QTextStream &out)
{
    Dataset rows(module.ADO_DB);
    rows.setSql(history::ofMonth(month, year));
    rows.open();
    QStringList header;
    for (const history::Column &c : history::Columns)
        header.append(QString::fromUtf8(c.title));
    out << header.join(QLatin1Char('\t')) << Qt::endl;
    for (rows.first(); !rows.eof(); rows.next()) {
        QStringList cells;
        for (const history::Column &c : history::Columns)
            cells.append(rows.asString(QString::fromLatin1(c.field)).replace(QLatin1Char('\t'), QLatin1Char(' '))
                             .replace(QLatin1Char('\n'), QLatin1Char(' ')));
        out << cells.join(QLatin1Char('\t')) << Qt::endl;
    }
    return 0;
}

} // namespace

bool isHeadlessCall(int argc, char **argv)
{
    // The windows take a database and a server, never an option: any option
    // is a mode of its own or is answered with the usage, never by starting
    // the windows.
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-')
            return true;
    return false;
}

namespace {

// Nothing is asked here: an administrator's code comes from the environment,
// sent to the server as the login sends it (which also waits after wrong
// codes, and makes this session the administrator's).
bool signedInAsAdministrator(TDataModule6 &module)
{
    const auto waiting = [](int ms) {
        QTextStream(stderr) << QStringLiteral("После неверных кодов сервер проверит код через %1 с: ждём.\n").arg((ms + 999) / 1000)
                            << Qt::flush;
    };
    return access_codes::signInWaiting(module, qEnvironmentVariable("SMENA_ACCESS_CODE").trimmed(), waiting).role
           == Role::Administrator;
}

const char *const Usage =
    "Смена — учёт сдельных работ и табели.\n"
    "\n"
    "Использование:\n"
    "  smena [база сервер]                 окна программы (без аргументов — база и сервер по умолчанию)\n"
    "  smena --check МЕСЯЦ ГОД [база сервер]       сверить табель месяца с записями\n"
    "  smena --rebuild МЕСЯЦ ГОД [база сервер]     перестроить табель месяца\n"
    "  smena --export ВИД МЕСЯЦ ГОД ФАЙЛ.xlsx [база сервер]\n"
    "        ВИД: piecework, household, average, general, payroll, household-groups, average-groups, shifts\n"
    "  smena --report ОТЧЁТ С ПО ФАЙЛ.pdf [база сервер] [--kind all|finished|blanks]\n"
    "        ОТЧЁТ: workers, products, workers-detail, products-detail; даты ДД.ММ.ГГГГ, день ПО не входит\n"
    "  smena --close МЕСЯЦ ГОД [база сервер] [--force]   закрыть месяц (код администратора в SMENA_ACCESS_CODE)\n"
    "  smena --reopen МЕСЯЦ ГОД [база сервер] --reason ПРИЧИНА   открыть месяц снова (код администратора в SMENA_ACCESS_CODE)\n"
    "  smena --history МЕСЯЦ ГОД [база сервер]          изменения месяца, через табуляцию\n"
    "  smena --set-code РОЛЬ [база сервер]   новый код роли со стандартного ввода, не показывая его\n"
    "        (код администратора в SMENA_ACCESS_CODE)\n"
    "        РОЛЬ: admin, office, foreman, warehouse\n"
    "  smena --help                        эта справка\n";

// The version, and where the database comes from without the last two arguments.
const char *const UsageEnd =
    "  smena --version                     выпуск программы и его сборка\n"
    "\n"
    "Без базы и сервера в командной строке их называет файл %1\n"
    "(строки «database = …», «server = …» и, если порт сервера не 5432, «port = …»); без файла — встроенные.\n"
    "\n"
    "Служебные сообщения Qt, драйвера ODBC и библиотеки xlsxwriter (на английском) выводятся\n"
    "только для разработчика: SMENA_DEBUG=1 smena …\n";

QString usage()
{
    return QString::fromUtf8(Usage) + QString::fromUtf8(UsageEnd).arg(connection_settings::configFile());
}

} // namespace

int runHeadless(int argc, char **argv)
{
    if (std::strcmp(argv[1], "--help") == 0) {
        QCoreApplication app(argc, argv);
        QTextStream(stdout) << usage();
        return 0;
    }
    for (const Mode &mode : Modes)
        if (std::strcmp(argv[1], mode.flag) == 0)
            return mode.run(argc, argv);
    QCoreApplication app(argc, argv);
    QString option;
    for (const QString &a : app.arguments().mid(1))
        if (isOption(a)) {
            option = a;
            break;
        }
    bool mode = option == QLatin1String("--help");
    for (const Mode &m : Modes)
        mode = mode || option == QLatin1String(m.flag);
    QTextStream(stderr) << (mode ? QStringLiteral("Параметр %1 ставится первым.") : QStringLiteral("Неизвестный параметр %1."))
                               .arg(option)
                        << "\n\n" << usage();
    return 2;
}

namespace {

// --check, --rebuild, --close, --reopen, --history: one month of the database.
int runMonthMode(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    installRussianLocale();
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments();
    const QString mode = args.at(1);
    const bool checking = mode == QLatin1String(CheckFlag);
    // Closing anyway, though the month has unfinished work: --close alone.
    const bool force = mode == QLatin1String(CloseFlag) && args.removeAll(QStringLiteral("--force")) > 0;
    // Why a closed month is opened again, for the history: --reopen alone.
    QString reason;
    const qsizetype reasonAt = args.indexOf(QStringLiteral("--reason"));
    if (mode == QLatin1String(ReopenFlag) && reasonAt > 1 && reasonAt + 1 < args.size()) {
        reason = args.at(reasonAt + 1).trimmed();
        args.remove(reasonAt, 2);
    }
    const QString stray = strayOption(args.mid(2), mode);
    bool monthOk = false;
    bool yearOk = false;
    const int month = args.value(2).toInt(&monthOk);
    const int year = args.value(3).toInt(&yearOk);
    if (!stray.isEmpty() || !monthOk || !yearOk || month < 1 || month > 12 || year < 1900 || year > 9999
        || args.size() > 6)
        return refuse(err, stray,
                      QStringLiteral("Использование: smena %1 МЕСЯЦ ГОД [база сервер]%2\nНапример: smena %1 3 2024%3")
                          .arg(mode,
                               mode == QLatin1String(CloseFlag)    ? QStringLiteral(" [--force]")
                               : mode == QLatin1String(ReopenFlag) ? QStringLiteral(" --reason ПРИЧИНА")
                                                                   : QString(),
                               mode == QLatin1String(ReopenFlag) ? QStringLiteral(" --reason \"ошибка в записях\"")
                                                                 : QString()));
    if (mode == QLatin1String(ReopenFlag) && reason.isEmpty())
        return refuse(err, {},
                      QStringLiteral("Напишите, почему месяц открывается снова: причина останется в истории изменений.\n"
                                     "Например: smena --reopen %1 %2 --reason \"ошибка в записях\"")
                          .arg(month)
                          .arg(year));
    const QString period = closing::monthText(month, year);
    try {
        TDataModule6 module;
        // What only reads may go to the standby where the plant asks for it.
        // (The check locks the month's rows as the rebuild would: it needs
        // the primary.)
        if (!connect(module, args.value(4), args.value(5), err,
                     mode == QLatin1String(HistoryFlag) ? connection_settings::Use::Reads : connection_settings::Use::Writes))
            return 2;
        if (mode == QLatin1String(HistoryFlag))
            return printHistory(module, month, year, out);
        if (mode == QLatin1String(CloseFlag) || mode == QLatin1String(ReopenFlag)) {
            // Only an administrator closes or opens a month: the access code
            // comes from the environment, as nothing is asked here.
            if (!signedInAsAdministrator(module)) {
                err << "Закрыть или открыть месяц может только администратор: задайте его код доступа в переменной "
                       "SMENA_ACCESS_CODE и повторите."
                    << Qt::endl;
                return 2;
            }
            if (mode == QLatin1String(ReopenFlag)) {
                closing::reopen(module, month, year, reason);
                out << "Месяц " << period << " открыт для изменений." << Qt::endl;
                return 0;
            }
            const QStringList open = closing::unfinished(module, month, year);
            if (!open.isEmpty() && !force) {
                out << "Месяц " << period << " не закрыт: в нём не всё завершено." << Qt::endl;
                for (const QString &line : open)
                    out << "  " << line << Qt::endl;
                out << "Закрыть всё равно: smena --close " << month << ' ' << year << " --force" << Qt::endl;
                return 1;
            }
            closing::close(module, month, year);
            out << "Месяц " << period << " закрыт для изменений." << Qt::endl;
            if (!closing::guardInstalled(module))
                err << closing::guardMissingText() << Qt::endl;
            return 0;
        }
        if (checking) {
            const QStringList lines = rebuild::check(module, month, year);
            if (lines.isEmpty()) {
                out << "Табель за " << period << " совпадает с записями." << Qt::endl;
                return 0;
            }
            out << "Табель за " << period << " расходится с записями, расхождений: " << lines.size() << Qt::endl;
            for (const QString &line : lines)
                out << "  " << line << Qt::endl;
            out << "Перестроить месяц: smena --rebuild " << month << ' ' << year << Qt::endl;
            return 1;
        }
        const QStringList lines = rebuild::rebuildBoth(module, month, year);
        if (lines.isEmpty()) {
            out << "Табель за " << period << " перестроен: изменений нет." << Qt::endl;
        } else {
            out << "Табель за " << period << " перестроен, изменений: " << lines.size() << Qt::endl;
            for (const QString &line : lines)
                out << "  " << line << Qt::endl;
        }
        return 0;
    } catch (const std::exception &e) {
        err << failure(e) << Qt::endl;
        return 2;
    }
}

// Fonts and widgets need a GUI application, not a display: the modes that
// draw run on the offscreen platform unless one is named.
void drawWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

int runReport(int argc, char **argv)
{
    drawWithoutDisplay();
    QGuiApplication app(argc, argv);
    installRussianLocale();
    installFontSubstitutes();
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(2);
    summary::ProductKind kind = summary::ProductKind::All;
    const int kindAt = args.indexOf(QStringLiteral("--kind"));
    bool kindOk = true;
    if (kindAt >= 0) {
        const QString k = args.value(kindAt + 1);
        if (k == QLatin1String("finished"))
            kind = summary::ProductKind::Finished;
        else if (k == QLatin1String("blanks"))
            kind = summary::ProductKind::Blanks;
        else
            kindOk = k == QLatin1String("all");
        args.remove(kindAt, qMin(2, int(args.size()) - kindAt));
    }
    const QMap<QString, summary::Report> reports = {{QStringLiteral("workers"), summary::Report::Workers},
                                                    {QStringLiteral("products"), summary::Report::Products},
                                                    {QStringLiteral("workers-detail"), summary::Report::WorkersDetail},
                                                    {QStringLiteral("products-detail"), summary::Report::ProductsDetail}};
    const QDate from = QDate::fromString(args.value(1), QStringLiteral("dd.MM.yyyy"));
    const QDate to = QDate::fromString(args.value(2), QStringLiteral("dd.MM.yyyy"));
    QString why = strayOption(args, QLatin1String(ReportFlag));
    // The period runs up to the day before ПО: ПО on or before С leaves it
    // empty, which is a mistake, not a report of nothing.
    if (why.isEmpty() && from.isValid() && to.isValid() && to <= from)
        why = QStringLiteral("Дата ПО (%1) должна быть позже даты С (%2): укажите даты в этом порядке.")
                  .arg(args.value(2), args.value(1));
    if (!why.isEmpty() || !kindOk || !reports.contains(args.value(0)) || !from.isValid() || !to.isValid()
        || args.value(3).isEmpty() || args.size() > 6)
        return refuse(err, why,
                      QStringLiteral("Использование: smena --report workers|products|workers-detail|products-detail С ПО "
                                     "ФАЙЛ.pdf [база сервер] [--kind all|finished|blanks]\n"
                                     "Даты в виде ДД.ММ.ГГГГ, день ПО в отчёт не входит. Например: smena --report "
                                     "workers 01.03.2024 01.04.2024 март.pdf"));
    try {
        TDataModule6 module;
        DataModule6 = &module;
        if (!connect(module, args.value(4), args.value(5), err, connection_settings::Use::Reads))
            return 2;
        TForm16 workers;
        TForm17 products;
        TForm20 workersDetail;
        TForm21 productsDetail;
        const summary::Report report = reports.value(args.value(0));
        summary::prepare(report, from, to, kind);
        PrintLayoutForm *form = summary::layoutFor(report);
        // Page by page into the file: a long report never holds all its pages.
        QString error;
        const int pages = report::writePdf(form->layout(), report::rowsOf(form->query()), args.value(3), &error);
        if (pages < 0) {
            err << error << Qt::endl;
            return 2;
        }
        out << form->QRLabel1.trimmed() << ": " << form->query()->recordCount() << " строк, " << pages
            << " стр., " << args.value(3) << Qt::endl;
        return 0;
    } catch (const std::exception &e) {
        err << failure(e) << Qt::endl;
        return 2;
    }
}

// Nobody is there to answer: what a window would say goes to standard error,
// questions are answered No and no window is shown.
class ConsoleSeam final : public dialogs::Seam
{
public:
    explicit ConsoleSeam(QTextStream &err) : m_err(err) { dialogs::setSeam(this); }
    ~ConsoleSeam() override { dialogs::setSeam(nullptr); }
    dialogs::Answer message(QWidget *, const QString &text, const QString &, dialogs::Icon,
                            dialogs::Buttons buttons) override
    {
        m_err << text << Qt::endl;
        return buttons == dialogs::Buttons::YesNo ? dialogs::Answer::No : dialogs::Answer::Ok;
    }
    int exec(QDialog *) override { return QDialog::Rejected; }

private:
    QTextStream &m_err;
};

int runExport(int argc, char **argv)
{
    // The windows export: widgets, no display.
    drawWithoutDisplay();
    QApplication app(argc, argv);
    installRussianLocale();
    installFontSubstitutes();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(2);
    const QStringList views = month_export::views();
    bool monthOk = false;
    bool yearOk = false;
    const QString view = args.value(0);
    const int month = args.value(1).toInt(&monthOk);
    const int year = args.value(2).toInt(&yearOk);
    const QString file = args.value(3);
    const QString stray = strayOption(args, QLatin1String(ExportFlag));
    if (!stray.isEmpty() || !views.contains(view) || !monthOk || !yearOk || month < 1 || month > 12 || year < 1900
        || year > 9999 || file.isEmpty() || args.size() > 6)
        return refuse(err, stray,
                      QStringLiteral("Использование: smena --export ВИД МЕСЯЦ ГОД ФАЙЛ.xlsx [база сервер]\nВИД: %1\n"
                                     "Например: smena --export payroll 3 2024 зп-март.xlsx")
                          .arg(views.join(QStringLiteral(", "))));
    try {
        TDataModule6 module;
        DataModule6 = &module;
        if (!connect(module, args.value(4), args.value(5), err, connection_settings::Use::Reads))
            return 2;
        ConsoleSeam seam(err);
        QString title;
        const QString error = month_export::write(view, month, year, file, &title);
        if (!error.isEmpty()) {
            err << error << Qt::endl;
            return 2;
        }
        out << title << " за " << closing::monthText(month, year) << " записан в "
            << file << Qt::endl;
        return 0;
    } catch (const std::exception &e) {
        err << failure(e) << Qt::endl;
        return 2;
    }
}

int runSetCode(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    installRussianLocale();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(2);
    const Role role = roles::roleForKey(args.value(0));
    const QString stray = strayOption(args, QLatin1String(SetCodeFlag));
    if (!stray.isEmpty() || role == Role::None || args.size() > 3)
        return refuse(err, stray,
                      QStringLiteral("Использование: smena --set-code admin|office|foreman|warehouse [база сервер]\n"
                                     "Новый код читается со стандартного ввода (первая строка). Например: smena "
                                     "--set-code office < код.txt"));
    // The code never appears on the command line, where other users of the
    // machine could read it, nor on the screen.
    const QString code = console::readSecretLine(QStringLiteral("Новый код роли %1: ").arg(args.value(0)));
    try {
        TDataModule6 module;
        if (!connect(module, args.value(1), args.value(2), err))
            return 2;
        if (!signedInAsAdministrator(module)) {
            err << "Менять коды доступа может только администратор: задайте его код доступа в переменной "
                   "SMENA_ACCESS_CODE и повторите."
                << Qt::endl;
            return 2;
        }
        access_codes::setCode(module, role, code);
        out << "Код роли " << args.value(0) << " изменён; прежний код этой роли больше не действует." << Qt::endl;
        return 0;
    } catch (const access_codes::Refused &refused) {
        err << refused.text() << Qt::endl;
        return 1;
    } catch (const std::exception &e) {
        err << failure(e) << Qt::endl;
        return 2;
    }
}

} // namespace
