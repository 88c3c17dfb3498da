#pragma once
#include "app/connection/regiontestui.h"
#include "app/foundation/taskscope.h"
#include "app/ui/dialogservice.h"

namespace vesk {

class LocalisationController;
class Navigator;

// A region test's dialogs over the window's dialog service and its pages
// over the application router.
class DialogRegionTestUi : public RegionTestUi {
public:
    DialogRegionTestUi(DialogService &dialogs, Navigator &navigator, const LocalisationController &l10n,
                       const ErrorReporter &errors)
        : m_dialogs(dialogs), m_navigator(navigator), m_l10n(l10n), m_tasks(errors) {}

    bool mounted() const override;
    QCoro::Task<bool> showNotAllowed(QString prefix, QString userType) override;
    void openStore(QVariantMap query) override;
    void showTestDialog(std::function<void()> onCancel) override;
    void closeTestDialog() override;
    void closeTopPage() override;
    void showNoServer() override;

private:
    DialogService &m_dialogs;
    Navigator &m_navigator;
    const LocalisationController &m_l10n;
    TaskScope m_tasks;
    DialogHandle m_testDialog;
};

// The dialogs themselves, apart so that they can be checked without a window.
AppDialog buildRegionNotAllowedDialog(const LocalisationController &l10n, const QString &prefix, const QString &userType);
AppDialog buildRegionTestDialog(const LocalisationController &l10n);
AppDialog buildRegionNoServerDialog(const LocalisationController &l10n);

} // namespace vesk
