#pragma once
#include "app/connection/regiontestui.h"
#include "app/ui/dialogservice.h"

namespace vesk {

// A region test's dialogs over the window's dialog service and its pages
// over the application router.
class DialogRegionTestUi : public RegionTestUi {
public:
    bool mounted() const override;
    QCoro::Task<bool> showNotAllowed(QString prefix, QString userType) override;
    void openStore(QVariantMap query) override;
    void showTestDialog(std::function<void()> onCancel) override;
    void closeTestDialog() override;
    void closeTopPage() override;
    void showNoServer() override;

private:
    DialogHandle m_testDialog;
};

// The dialogs themselves, apart so that they can be checked without a window.
AppDialog buildRegionNotAllowedDialog(const QString &prefix, const QString &userType);
AppDialog buildRegionTestDialog();
AppDialog buildRegionNoServerDialog();

} // namespace vesk
