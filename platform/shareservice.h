#pragma once
#include <QCoro/QCoroTask>
#include <QString>

namespace vesk {

// What the desktop offers in place of a share sheet.
class ShareService {
public:
    virtual ~ShareService() = default;
    // Puts the text on the clipboard.
    virtual void copyText(const QString &text) = 0;
    // The clipboard's text; empty when it holds none.
    virtual QString clipboardText() const = 0;
    // Offers the text for sending elsewhere; whether it was handed on.
    virtual QCoro::Task<bool> shareText(QString text) = 0;
    // Offers a file the application wrote (an absolute path); whether it was
    // handed on.
    virtual QCoro::Task<bool> shareFile(QString path) = 0;
};

} // namespace vesk
