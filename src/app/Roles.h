// Roles by access code and the controls and menus each one may not use.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Roles are named by their access codes; there are no user accounts.
enum class Role { None, Administrator, Office, Foreman, Warehouse };

namespace roles {

inline const QString ForemanCode = QStringLiteral("brovink");

// The code is compared exactly, letter case included; the caller trims it.
Role roleForCode(const QString &code);
bool isAdministratorCode(const QString &code);
// The four roles by their names: on the command line, in the codes window, in
// the history.
struct RoleNames
{
    Role role;
    QString key;     // admin, office, foreman, warehouse
    QString caption; // Администратор, …
    QString spoken;  // администратор, … (the history)
};
const QVector<RoleNames> &all();
// The role named on the command line ("admin", …); Role::None when unknown.
Role roleForKey(const QString &key);
// The role's name as people say it ("администратор", …), for the history.
QString roleName(Role role);

// What a role may not use. Names are object names of the journal's controls
// and menus, and of the summary reports window's buttons.
struct Restrictions
{
    QStringList journalControls;
    QStringList journalMenus;
    QStringList reportButtons;
    // The reports keep to finished products ("Готовая продукция") only.
    bool finishedProductsOnly = false;
};
Restrictions restrictionsFor(Role role);

} // namespace roles
