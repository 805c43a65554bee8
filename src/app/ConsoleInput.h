// Reading a secret from the terminal without showing it.
#pragma once

#include <QString>

namespace console {

// The first line of standard input. When it is a terminal, the prompt goes
// to standard error and what is typed is not echoed; from a file or a pipe
// the line is read as it stands, without a prompt.
QString readSecretLine(const QString &prompt);

} // namespace console
