// Roles by access code and the controls and menus each one may not use.
#include "Roles.h"

namespace roles {

// The administrator codes are checked first, then each other code by exact equality. Letter case
// counts, so a known code typed with a capital letter gives Role::None.
Role roleForCode(const QString &code)
{
    if (isAdministratorCode(code))
        return Role::Administrator;
    if (code == QLatin1String("vikrel"))
        return Role::Office;
    if (code == ForemanCode)
        return Role::Foreman;
    if (code == QLatin1String("zumta"))
        return Role::Warehouse;
    return Role::None;
}

// Either of two fixed codes counts as the administrator's.
bool isAdministratorCode(const QString &code)
{
    return code == QLatin1String("61730284") || code == QLatin1String("0482");
}

const QVector<RoleNames> &all()
{
    // Built once, on the first call. Role::None has no entry, so roleForKey never finds it and
    // roleName(Role::None) is empty.
    static const QVector<RoleNames> names = {
        {Role::Administrator, QStringLiteral("admin"), QStringLiteral("Администратор"), QStringLiteral("администратор")},
        {Role::Office, QStringLiteral("office"), QStringLiteral("Офис"), QStringLiteral("офис")},
        {Role::Foreman, QStringLiteral("foreman"), QStringLiteral("Мастер"), QStringLiteral("мастер")},
        {Role::Warehouse, QStringLiteral("warehouse"), QStringLiteral("Склад"), QStringLiteral("склад")},
    };
    return names;
}

Role roleForKey(const QString &key)
{
    // A linear search with exact case: "Admin" gives Role::None.
    for (const RoleNames &r : all())
        if (r.key == key)
            return r.role;
    return Role::None;
}

QString roleName(Role role)
{
    for (const RoleNames &r : all())
        if (r.role == role)
            return r.spoken;
    return {};
}

Restrictions restrictionsFor(Role role)
{
    // Object names only: applyRestrictions disables each one it finds and skips any name that has
    // no widget.
    const QStringList referenceAndTimesheets = {QStringLiteral("N2"), QStringLiteral("N11")};
    const QStringList detailedReports = {QStringLiteral("Button1"), QStringLiteral("Button2"),
                                         QStringLiteral("Button4"), QStringLiteral("Button6")};
    // A default Restrictions has empty lists and false, so it disables nothing.
    Restrictions r;
    switch (role) {
    case Role::Office:
        // Office loses most of the journal's controls but none of the report buttons.
        r.journalControls = {QStringLiteral("Button1"), QStringLiteral("Button2"), QStringLiteral("Button3"),
                             QStringLiteral("RadioButton1"), QStringLiteral("RadioButton2"),
                             QStringLiteral("RadioButton3"), QStringLiteral("RadioButton4"),
                             QStringLiteral("CBox1"), QStringLiteral("Button8"), QStringLiteral("DBGrid2"),
                             QStringLiteral("DateT")};
        r.journalMenus = referenceAndTimesheets;
        break;
    case Role::Foreman:
        r.journalControls = {QStringLiteral("Button2"), QStringLiteral("Button3")};
        r.journalMenus = referenceAndTimesheets;
        r.reportButtons = detailedReports;
        break;
    case Role::Warehouse:
        r.journalControls = {QStringLiteral("Button1"), QStringLiteral("Button2"), QStringLiteral("Button3")};
        r.journalMenus = referenceAndTimesheets;
        r.reportButtons = detailedReports;
        // Only Warehouse gets this; applyRestrictions then sets the reports' radio group to item 1
        // and disables it.
        r.finishedProductsOnly = true;
        break;
    // Both get no restrictions. signIn stops at Role::None before applyRestrictions is called.
    case Role::Administrator:
    case Role::None:
        break;
    }
    return r;
}

} // namespace roles
