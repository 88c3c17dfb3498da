#pragma once
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vesk {

// What a dialog shows above its title.
struct DialogIcon {
    enum class Kind { None, Glyph, Image, Progress };
    Kind kind = Kind::None;
    int codePoint = 0;  // Material Icons glyph
    int size = 60;
    QColor color;       // glyph colour, or the tint of an image
    QString image;      // resource path of an image
    int strokeWidth = 4; // progress indicator

    static DialogIcon glyph(int codePoint, int size, QColor color) { return {Kind::Glyph, codePoint, size, color, {}, 4}; }
    static DialogIcon picture(const QString &path, QColor tint = {}) { return {Kind::Image, 0, 60, tint, path, 4}; }
    static DialogIcon progress(int stroke = 4) { return {Kind::Progress, 0, 60, {}, {}, stroke}; }
};

// A button of the caller's, shown last; pressing it closes the dialog with its result.
struct DialogButton {
    QString text;
    QVariant result;
    // Spans the dialog's width at the dismiss button's height (50).
    bool fullWidth = false;
};

// The one generic dialog. Every option is optional.
struct AppDialog {
    enum class Align { Centre, Start };

    std::optional<QString> title;
    std::optional<QColor> titleColor;
    DialogIcon icon;
    std::optional<QString> message;
    QStringList messages;
    Align messageAlign = Align::Centre;
    // When set, this page replaces the whole body; it is given the dialog's
    // id as "dialogId" beside contentProperties, and closes the dialog with
    // DialogService.closeFromContent(dialogId, result).
    std::optional<QString> contentSource;
    QVariantMap contentProperties;
    std::optional<QString> dismissText;
    bool dismissFullWidth = false;
    bool hideDismissButton = false;
    bool showCloseIcon = false;
    std::optional<DialogButton> extraButton;
    std::optional<bool> doNotShowAgainValue;
    std::optional<QString> doNotShowAgainLabel;
    std::function<void(bool)> onDoNotShowAgainChanged;
    // The colour laid over the window behind the dialog; none: the host's own.
    std::optional<QColor> barrierColor;
    // A tap outside or escape closes the dialog with no result.
    bool barrierDismissible = true;
    bool escapeCloses = true;

    // message (when not empty) followed by every entry of messages.
    QStringList messageList() const;
    bool hasDoNotShowAgainRow() const;
    // A progress indicator as icon turns the background transparent.
    bool transparentBackground() const { return icon.kind == DialogIcon::Kind::Progress; }
};

// The two-button dialog of the shared views.
struct ConfirmDialog {
    QString title;
    QStringList content; // texts stacked under the title
    std::optional<QString> contentSource;
    QVariantMap contentProperties;
    std::optional<QString> confirmLabel;
    std::optional<QColor> confirmColor;
    std::optional<QString> cancelLabel;
    bool showCancel = true;
    bool barrierDismissible = true;
    bool escapeCloses = true;
};

} // namespace vesk
