#pragma once
#include "app/backend/hostrecheck.h"
#include "support/backendtest.h"

#include <QCoreApplication>

#include <memory>

namespace vesk::test {

// The backend world once the built-in translation tables are in: texts a test
// compares are the tables' own, whichever moment the tables finish loading.
class TranslatedBackendTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        ASSERT_TRUE(waitUntil([this] {
            const TranslationTables &tables = root().l10n.tables();
            return tables.value(QStringLiteral("en")).contains(QStringLiteral("tray_show")) &&
                   tables.value(QStringLiteral("zh_hans")).contains(QStringLiteral("tray_show"));
        }));
    }
    void TearDown() override {
        closeAllDialogs();
        BackendTest::TearDown();
    }

    // The current language's text of a key. A key the table lacks fails the
    // test, so that no expectation passes on an untranslated key.
    QString text(const QString &key, const QVariantMap &params = {}) {
        const LocalisationController &l10n = root().l10n;
        EXPECT_TRUE(l10n.tables().value(l10n.language()).contains(key)) << key.toStdString();
        return l10n.translate(key, params);
    }

    void closeAllDialogs() {
        for (int id : root().dialogs.openIds()) root().dialogs.close(id);
        // Their waiters resume now, while everything they use is alive, and
        // end instead of staying suspended past the test.
        QCoreApplication::sendPostedEvents(&root().dialogs);
    }
    QVariantMap topDialog() {
        const QVariantList d = root().dialogs.dialogs();
        return d.isEmpty() ? QVariantMap() : d.constLast().toMap();
    }

    // A re-check over this root's services with the reload, repair and
    // navigation given: its waits short, the privacy policy already agreed.
    std::unique_ptr<HostRecheck> makeRecheck(Navigator &navigator, HostReload &reload, NetworkRepairer &repair) {
        CompositionRoot &r = root();
        auto recheck = std::make_unique<HostRecheck>(HostRecheckDeps{r.hosts, r.discovery, r.api, r.config, r.context, r.secure,
                                                                     r.prefs, r.tunnel, r.dialogs, navigator, r.l10n, reload, repair,
                                                                     r.errors});
        recheck->mountWait = std::chrono::milliseconds(600);
        recheck->privacyDelay = std::chrono::milliseconds(10);
        r.prefs.setValue(QStringLiteral("privacyPolicyAgreed"), true);
        return recheck;
    }

    // The configuration's "const"."kv" values, as an applied answer sets them.
    void setConfigValues(std::initializer_list<std::pair<QString, std::optional<QString>>> values) {
        QVariantMap kv;
        for (const auto &[key, value] : values) kv.insert(key, value ? QVariant(*value) : QVariant::fromValue(nullptr));
        root().config.apply(QVariantMap{{QStringLiteral("const"), QVariantMap{{QStringLiteral("kv"), kv}}}});
    }
};

} // namespace vesk::test
