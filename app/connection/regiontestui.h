#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace vesk {

// The dialogs and navigation a region test uses, so the test itself stays
// free of views.
class RegionTestUi {
public:
    virtual ~RegionTestUi() = default;
    // Whether the view the test was started from is still shown.
    virtual bool mounted() const = 0;
    // The not-allowed dialog of a prefix ("vip_location_not_allowed" or
    // "svip_location_not_allowed"); true when its button was pressed.
    virtual QCoro::Task<bool> showNotAllowed(QString prefix, QString userType) = 0;
    virtual void openStore(QVariantMap query) = 0;
    // The modal test dialog; onCancel runs when its button is pressed.
    virtual void showTestDialog(std::function<void()> onCancel) = 0;
    virtual void closeTestDialog() = 0;
    // Closes the top page if it may (a pick made on the node list returns).
    virtual void closeTopPage() = 0;
    // The "region_no_server" dialog.
    virtual void showNoServer() = 0;
};

} // namespace vesk
