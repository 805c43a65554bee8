// The toolkit's and libraries' own messages: English, for developers, shown only with SMENA_DEBUG=1.
#pragma once

namespace diagnostics {

// SMENA_DEBUG=1 in the environment: Qt's, the ODBC driver's and
// libxlsxwriter's own messages reach standard error.
bool wanted();

// From now on Qt's own messages ("QPainter::begin(): …", "QODBCResult::exec:
// …") are dropped unless wanted: a user reads the program's Russian messages
// and nothing before them. A fatal one still ends the program with its text.
void keepQtMessagesForDevelopers();

// While it lives, what a library prints on standard error by itself is
// dropped, unless wanted.
class QuietStandardError
{
public:
    QuietStandardError();
    ~QuietStandardError();
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;

private:
    int m_saved = -1;
};

} // namespace diagnostics
