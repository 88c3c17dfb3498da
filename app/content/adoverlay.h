#pragma once
#include "app/content/adslot.h"
#include "app/foundation/taskscope.h"
#include "app/foundation/viewservices.h"
#include "app/ui/adoverlayservice.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vesk {

class Navigator;

// The ads laid over everything, oldest first, as the view lists them: the
// "slotState" of each.
class AdOverlayEntries : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The ad overlay keeps its entries.")
public:
    enum Role { SlotRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return {{SlotRole, "slotState"}}; }

    QList<AdSlotState *> all() const;
    void append(AdSlotState *slot);
    void remove(AdSlotState *slot);

private:
    QList<QPointer<AdSlotState>> m_slots;
};

// The advertisement overlay of the root view: showAdOverlay picks the
// region's ad, waits (bounded by "ads_cache_attempts") until an image ad's
// picture is in the image cache, and lays the ad over everything as a
// dialog until it is dismissed or dismisses itself.
class AdOverlay : public QObject, public AdOverlayService {
    Q_OBJECT
    QML_NAMED_ELEMENT(AdOverlays)
    QML_SINGLETON
    Q_PROPERTY(vesk::AdOverlayEntries *open READ open CONSTANT)
public:
    // The one the composition root bound to the asking engine.
    static AdOverlay *create(QQmlEngine *engine, QJSEngine *) { return boundViewService<AdOverlay>(engine); }
    AdOverlay(AdSlotDeps deps, const Navigator &navigator, const ErrorReporter &errors, QObject *parent = nullptr);
    ~AdOverlay() override;

    static constexpr int kDefaultCacheAttempts = 4;
    static constexpr std::chrono::seconds kCacheLookPause{1};

    void showAdOverlay(const QString &region) override;
    // The same, awaitable: completes when the ad is laid over the screen or
    // was passed over.
    QCoro::Task<> show(QString region);

    Advertisements &advertisements() const { return m_deps.ads; }
    AdOverlayEntries *open() { return &m_open; }
    // An image ad waiting for its picture: its region and the looks made
    // into the image cache so far.
    struct ImageWait {
        QString region;
        int looks = 0;
    };
    QList<ImageWait> imageWaits() const { return m_waits; }
    // The wait that ended last, with all its looks.
    std::optional<ImageWait> lastImageWait() const { return m_lastWait; }

private:
    int cacheAttempts() const;
    void remove(AdSlotState *slot);

    AdSlotDeps m_deps;
    const Navigator &m_navigator;
    AdOverlayEntries m_open;
    QList<ImageWait> m_waits;
    std::optional<ImageWait> m_lastWait;
    TaskScope m_tasks;
};

} // namespace vesk
