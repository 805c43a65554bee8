// Whether the database holds this release's objects, checked once right after connecting.
#pragma once

#include "app/BuildStamp.h"

#include <QString>

#include <optional>

class Connection;

namespace database_release {

// The release whose objects the database holds, as db/release.sql recorded
// it; none when the upgrade of this or a later release never ran there.
std::optional<BuildStamp> ofDatabase(Connection &connection);

// What the user reads when the database is not at the program's release yet
// (never upgraded, or by an older release's script): which script the
// administrator runs, with this connection's server and database. Empty when
// the database is at this release or a newer one, which the version watchdog
// answers. The window start-up and every command-line mode ask it before
// anything else, so nothing is read, written or stamped on such a database.
// A refused statement is thrown.
QString refusal(Connection &connection, const BuildStamp &program = programBuildStamp());

} // namespace database_release
