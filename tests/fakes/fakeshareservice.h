#pragma once
#include "platform/shareservice.h"

#include <QStringList>

namespace vesk {

// Records what was copied and handed on; answers with shareResult. The
// clipboard is its own: what was copied last, or what a test put there.
class FakeShareService : public ShareService {
public:
    void copyText(const QString &text) override {
        copied << text;
        clipboard = text;
    }
    QString clipboardText() const override { return clipboard; }
    QCoro::Task<bool> shareText(QString text) override {
        sharedTexts << text;
        co_return shareResult;
    }
    QCoro::Task<bool> shareFile(QString path) override {
        sharedFiles << path;
        co_return shareResult;
    }

    QStringList copied;
    QString clipboard;
    QStringList sharedTexts;
    QStringList sharedFiles;
    bool shareResult = true;
};

} // namespace vesk
