/*
 * Plays the platform's opener of addresses in tests: canLaunch() answers from the scheme set,
 * while launch() does not consult that set and gives launchResult for whatever address it gets.
 */
#pragma once
#include "platform/urllauncher.h"

#include <QList>
#include <QSet>

namespace vesk {

// Answers from a fixed set of schemes and records every launch.
class FakeUrlLauncher : public UrlLauncher {
public:
    explicit FakeUrlLauncher(QSet<QString> schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                                      QStringLiteral("mailto"), QStringLiteral("tg")})
        : schemes(std::move(schemes)) {}

    QCoro::Task<bool> canLaunch(const QUrl &url) override { co_return schemes.contains(url.scheme().toLower()); }
    QCoro::Task<bool> launch(const QUrl &url) override {
        launched << url;
        // The address is recorded by now, so a refused launch can be checked too.
        co_return launchResult;
    }

    QSet<QString> schemes;
    QList<QUrl> launched;
    bool launchResult = true;
};

} // namespace vesk
