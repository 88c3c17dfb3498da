/*
 * Ties each icon meaning to its glyph name in the installed font and to the number a configuration
 * may use for it. One constant table holds the rows, and the lookup from a configured number scans
 * that same table, so a new icon needs only one row to be known to both.
 */
#include "app/ui/materialicons.h"

namespace vesk {

using namespace MaterialIcon;

// The table is built on the first call and shared by later ones, so callers may keep the reference
// while the program runs.
const QList<MaterialIconRow> &materialIconTable() {
    static const QList<MaterialIconRow> table{
        {Success, "check_circle", 0xE159},
        {Done, "check", 0xE156},
        {Close, "close", 0xE16A},
        {DialogClose, "cancel", 0xE139},
        {Info, "info", 0xE33D},
        {Warning, "warning", 0},
        {Error, "error", 0},
        {NotAllowed, "lock", 0},
        {Update, "system_update", 0xF020B},
        {Back, "arrow_back", 0},
        {RecheckHosts, "refresh", 0xE5B5},
        {ServiceReset, "restart_alt", 0xE51B},
        {MoreAbove, "keyboard_arrow_up", 0xF0532},
        {MoreBelow, "keyboard_arrow_down", 0xF052F},
        {Forward, "chevron_right", 0xE15F},
        {Expand, "expand_more", 0},
        {Collapse, "expand_less", 0},
        {Search, "search", 0},
        {Copy, "content_copy", 0xE190},
        {SpeedTest, "speed", 0xF05BD},
        {ShowPassword, "visibility", 0},
        {HidePassword, "visibility_off", 0},
        {RadioOn, "radio_button_checked", 0},
        {RadioOff, "radio_button_unchecked", 0},
        {Connect, "power_settings_new", 0},
        {Guest, "person", 0xE491},
        {NoAccount, "person_outline", 0xE496},
        {TimeLeft, "timer", 0},
        {DataLeft, "storage", 0},
        {CheckIn, "event", 0},
        {CheckedIn, "event_available", 0},
        {PlanBadge, "workspace_premium", 0xF0063},
        {Payment, "payment", 0},
        {Download, "file_download", 0},
        {Menu, "menu", 0xE669},
        {StoreFront, "storefront", 0xE60C},
        {Regions, "location_on", 0xE3AC},
        {Account, "account_circle", 0xE042},
        {Store, "store", 0xF37D},
        {Redeem, "redeem", 0xE13E},
        {Share, "share", 0xE45C},
        {ShareHistory, "history", 0xEF7A},
        {QrCode, "qr_code", 0xE5C6},
        {Contact, "chat", 0xE4A9},
        {Faq, "help", 0xF0B0},
        {TopSites, "explore", 0xE08F},
        {Settings, "settings", 0xE581},
        {Languages, "language", 0xE366},
        {Devices, "devices", 0xF6A8},
        {SignOut, "logout", 0xF88B},
        {SignIn, "login", 0xF88A},
        {RepairNetwork, "build", 0xE2F2},
        {Notice, "notifications", 0xE450},
        {Telegram, "send", 0xF0586},
        {Website, "public", 0xE6DD},
        {BackupDomain, "dns", 0xF6DF},
        {FeatureRequest, "lightbulb", 0xE37B},
        {BugReport, "bug_report", 0xE115},
        {Link, "link", 0xF85A},
    };
    return table;
}

// Returns the first row that matches. The nonzero numbers in the table are distinct; a repeated
// one would hide the later row. For example, 0xE5B5 gives RecheckHosts, whose own code point in
// the installed font is 0xE5D5.
std::optional<Meaning> iconForConfiguredNumber(int number) {
    // Zero marks a row without a configured number, so it must be turned away here; otherwise it
    // would match the first such row, Warning.
    if (number <= 0) return std::nullopt;
    for (const MaterialIconRow &row : materialIconTable())
        if (row.configuredNumber == number) return row.meaning;
    return std::nullopt;
}

} // namespace vesk
