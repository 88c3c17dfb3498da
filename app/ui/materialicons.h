#pragma once
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesk {

// Every icon the screens draw, named by what it means. Each value is the code
// point of that icon in the installed Material Icons font (the package
// fonts-material-design-icons-iconfont), whose numbering differs from the
// older one the configuration's icon numbers use; materialIconTable() names
// the font's glyph for each, and a test holds both against the font's list.
namespace MaterialIcon {
Q_NAMESPACE
QML_ELEMENT
enum Meaning {
    None = 0,
    // Dialogs and marks
    Success = 0xE86C,     // check_circle
    Done = 0xE5CA,        // check
    Close = 0xE5CD,       // close
    DialogClose = 0xE5C9, // cancel
    Info = 0xE88E,        // info
    Warning = 0xE002,     // warning
    Error = 0xE000,       // error
    NotAllowed = 0xE897,  // lock
    Update = 0xE62A,      // system_update
    // Page frame and shared views
    Back = 0xE5C4,            // arrow_back
    RecheckHosts = 0xE5D5,    // refresh
    ServiceReset = 0xF053,    // restart_alt
    MoreAbove = 0xE316,       // keyboard_arrow_up
    MoreBelow = 0xE313,       // keyboard_arrow_down
    Forward = 0xE5CC,         // chevron_right
    Expand = 0xE5CF,          // expand_more
    Collapse = 0xE5CE,        // expand_less
    Search = 0xE8B6,          // search
    Copy = 0xE14D,            // content_copy
    SpeedTest = 0xE9E4,       // speed
    ShowPassword = 0xE8F4,    // visibility
    HidePassword = 0xE8F5,    // visibility_off
    RadioOn = 0xE837,         // radio_button_checked
    RadioOff = 0xE836,        // radio_button_unchecked
    // Home
    Connect = 0xE8AC,         // power_settings_new
    Guest = 0xE7FD,           // person
    NoAccount = 0xE7FF,       // person_outline
    TimeLeft = 0xE425,        // timer
    DataLeft = 0xE1DB,        // storage
    CheckIn = 0xE878,         // event
    CheckedIn = 0xE614,       // event_available
    // Account and store
    PlanBadge = 0xE7AF,       // workspace_premium
    Payment = 0xE8A1,         // payment
    Download = 0xE2C4,        // file_download
    // Menu entries
    Menu = 0xE5D2,            // menu
    StoreFront = 0xEA12,      // storefront
    Regions = 0xE0C8,         // location_on
    Account = 0xE853,         // account_circle
    Store = 0xE8D1,           // store
    Redeem = 0xE8B1,          // redeem
    Share = 0xE80D,           // share
    ShareHistory = 0xE889,    // history
    QrCode = 0xEF6B,          // qr_code
    Contact = 0xE0B7,         // chat
    Faq = 0xE887,             // help
    TopSites = 0xE87A,        // explore
    Settings = 0xE8B8,        // settings
    Languages = 0xE894,       // language
    Devices = 0xE1B1,         // devices
    SignOut = 0xE9BA,         // logout
    SignIn = 0xEA77,          // login
    RepairNetwork = 0xE869,   // build
    Notice = 0xE7F4,          // notifications
    Telegram = 0xE163,        // send
    Website = 0xE80B,         // public
    BackupDomain = 0xE875,    // dns
    FeatureRequest = 0xE0F0,  // lightbulb
    BugReport = 0xE868,       // bug_report
    Link = 0xE157,            // link
};
Q_ENUM_NS(Meaning)
} // namespace MaterialIcon

// One icon: its meaning (and so its code point in the installed font), the
// font's name for that glyph, and the number the configuration gives the
// same icon (0 when it has none).
struct MaterialIconRow {
    MaterialIcon::Meaning meaning;
    const char *fontName;
    int configuredNumber;
};
const QList<MaterialIconRow> &materialIconTable();

// The icon a number from the configuration stands for; none for a number
// that names no icon the application knows.
std::optional<MaterialIcon::Meaning> iconForConfiguredNumber(int number);

} // namespace vesk
