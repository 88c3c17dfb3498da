/*
 * Runs the store page: it loads the plans and the configuration, keeps one selected plan with its
 * device count, and takes a checkout from the method dialog to the pending payment page. Reloads,
 * taps and the route's preset go through selectPlan(), which settles the device count, and the
 * page rereads its properties on the single changed() signal. Longer work runs as coroutines in
 * m_tasks. The page can be destroyed while one waits, so they hold a QPointer to it and test that
 * before touching members again. A checkout passes from checkoutPressed() through
 * chooseMethodAndCheckout() and startCheckout() to onCheckoutResult().
 */
#include "app/store/storestate.h"

#include "app/account/accountcontroller.h"
#include "app/account/accountprompts.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/ownedpause.h"
#include "app/store/paymentmethods.h"
#include "app/store/plancards.h"
#include "app/store/planprice.h"
#include "app/store/planscontroller.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/navigator.h"
#include "app/ui/urlopener.h"

#include <QPointer>
#include <QUrl>

namespace vesk {

namespace {
const QString kRegular = QStringLiteral("regular");
const QString kVip = QStringLiteral("vip");

// Without an account the token is empty, and the price list is still asked for with it.
QString userToken(const AccountController &account) { return account.current() ? account.current()->token : QString(); }
} // namespace

QString paymentAddressForLog(const QString &payUrl) {
    // Strict parsing rejects malformed text instead of repairing it, so such text takes the short
    // fallback below.
    const QUrl url(payUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return payUrl.left(10);
    QString out = url.scheme() + QStringLiteral("://") + url.host();
    const int port = url.port();
    // QUrl gives -1 when the address names no port, hence the test for a positive one. Port 8443
    // is kept as ":8443", 443 is dropped.
    if (port > 0 && port != 80 && port != 443) out += QLatin1Char(':') + QString::number(port);
    return out;
}

// m_tasks is declared last in the class, so it is destroyed first, while the members its tasks use
// still exist.
StoreState::StoreState(StoreScreenDeps deps, PlanRouteArgs args, QObject *parent)
    : QObject(parent), m_deps(deps), m_presetId(args.id), m_presetPid(args.pid), m_presetDevices(args.devices),
      m_showIAP(args.showIAP), m_tab(args.vip ? 1 : 0), m_tasks(deps.errors) {
    // Has to come before autoSelectPlan(), which may clamp the preset device count to this limit.
    readMaxExtraDevices();
    if (m_showIAP && m_deps.context.appStoreMode()) m_products = new StoreProductsState(deps, *this, this);
    // The selection is brought in line first, so the page does not redraw new cards around a plan
    // that has gone.
    connect(&m_deps.plans, &PlansController::changed, this, [this] {
        autoSelectPlan();
        emit changed();
    });
    connect(&m_deps.l10n, &LocalisationController::changed, this, &StoreState::changed);
    connect(&m_deps.config, &RemoteConfig::applied, this, &StoreState::changed);
    // The controller may already hold plans from an earlier visit, so selection does not wait for
    // its next signal.
    autoSelectPlan();
    m_tasks.start(open());
}

QCoro::Task<> StoreState::open() {
    QPointer<StoreState> self(this);
    LoadPlansOptions load;
    load.showIAP = m_showIAP;
    // A list loaded within the last 10 seconds will do here; refreshPlans() sets no such age.
    load.maxAge = std::chrono::seconds(10);
    // The price list loads while the configuration is refreshed.
    m_tasks.then(m_deps.plans.loadPlans(QStringLiteral("buy"), userToken(m_deps.account), load),
                 [this](const PlansController::Outcome &) { emit changed(); });
    RefreshConfigOptions refresh;
    refresh.maxAge = std::chrono::seconds(60);
    try {
        VESK_AWAIT(m_deps.config.refresh(refresh));
    } catch (const std::exception &) {
        // A failed refresh keeps the configuration there is.
    }
    if (!self) co_return;
    // The refresh may have brought another limit, which can change canIncrease() without any tap.
    readMaxExtraDevices();
    emit changed();
    VESK_AWAIT(showShopNotice());
}

void StoreState::readMaxExtraDevices() {
    bool ok = false;
    // A missing key counts as "20". " 5 " gives 5, "abc" and "-1" give 20, and 0 is accepted and
    // allows no extra devices.
    const qint64 v = m_deps.config.value(QStringLiteral("max_extra_devices")).value_or(QStringLiteral("20")).trimmed().toLongLong(&ok, 10);
    // An unreadable or negative value falls back to the default.
    m_maxExtraDevices = ok && v >= 0 ? v : 20;
}

QCoro::Task<> StoreState::showShopNotice() {
    QPointer<StoreState> self(this);
    const QString text = m_deps.config.value(QStringLiteral("shop_popup")).value_or(QString());
    if (text.isEmpty()) co_return;
    const std::optional<QString> link = m_deps.config.value(QStringLiteral("shop_popup_link"));
    // Decides the whole shape of the notice: with a link that can be opened, the button leads
    // there and a close icon is added; otherwise the button only dismisses.
    bool canOpen = false;
    if (link && !link->isEmpty()) {
        VESK_AWAIT_AS(const bool can, m_deps.urls.canOpenUrl(*link, false, UrlOrigin::Config));
        canOpen = can;
    }
    // The link check may take a while, and the notice must not appear over another page the user
    // has moved to.
    if (!self || m_deps.navigator.currentName() != QLatin1String("store")) co_return;
    AppDialog d;
    d.title = m_deps.l10n.translate(QStringLiteral("notice_store_title"));
    d.message = text;
    d.dismissText = m_deps.l10n.translate(canOpen ? QStringLiteral("popup_redirect") : QStringLiteral("popup_dismiss"));
    d.showCloseIcon = canOpen;
    // Taken before the dialog is awaited, because the page may be gone when it closes. From there
    // on only this reference and locals of the coroutine are used.
    UrlOpener &urls = m_deps.urls;
    VESK_AWAIT_AS(const QVariant result, m_deps.dialogs.show(d));
    if (result.toBool() && canOpen) {
        OpenUrlOptions o;
        o.type = QStringLiteral("launch_url_shop_notice");
        o.origin = UrlOrigin::Config;
        VESK_AWAIT(urls.launchAndLog(*link, o));
    }
}

bool StoreState::loading() const { return m_deps.plans.loading(); }

QString StoreState::noticeBar() const { return m_deps.config.value(QStringLiteral("shop_notice_bar")).value_or(QString()); }

void StoreState::setCurrentTab(int tab) {
    if (tab == m_tab) return;
    m_tab = tab;
    // An existing selection survives the change of tab; a recommended plan of the new tab is
    // picked only when nothing is selected.
    autoSelectPlan();
    emit changed();
}

const QList<std::shared_ptr<Plan>> &StoreState::plansOf(const QString &type) const {
    // Any type other than "vip" gets the regular plans.
    return type == kVip ? m_deps.plans.vipPlans() : m_deps.plans.regularPlans();
}

QVariantList StoreState::cards(const QString &type) const {
    QVariantList out;
    for (const auto &plan : plansOf(type)) {
        QVariantMap card = planCard(*plan, type, m_deps.l10n);
        // Compares ids rather than pointers, so the mark stays when a reload puts a new object
        // with the same id in the list.
        card.insert(QStringLiteral("selected"), m_selected && m_selected->id == plan->id);
        out << card;
    }
    return out;
}

void StoreState::autoSelectPlan() {
    // VIP plans come first, so they win if a preset matches a plan in both lists.
    const auto all = m_deps.plans.vipPlans() + m_deps.plans.regularPlans();
    if (m_selected) {
        const bool listed = std::any_of(all.cbegin(), all.cend(), [&](const auto &p) { return p->pid == m_selected->pid; });
        if (!listed) selectPlan(nullptr);
        // Returns even after dropping the selection: no replacement is picked in the same pass.
        return;
    }
    // While the lists are empty nothing matches and nothing is selected, so the preset waits for
    // the plans to arrive. Once they are there and none matches, the recommended plan is taken and
    // selectPlan() discards the preset.
    if (m_presetId || m_presetPid) {
        for (const auto &p : all) {
            // The checks for a value are needed because two empty optionals compare equal: without
            // them a missing preset pid would match a plan without one.
            if ((m_presetId && p->id == m_presetId) || (m_presetPid && p->pid == m_presetPid)) {
                // Set before selectPlan(), whose signal then announces tab and plan together.
                m_tab = p->type == kVip ? 1 : 0;
                selectPlan(p);
                return;
            }
        }
    }
    for (const auto &p : plansOf(m_tab == 1 ? kVip : kRegular)) {
        if (p->recommended) {
            selectPlan(p);
            return;
        }
    }
}

void StoreState::selectPlan(std::shared_ptr<Plan> plan) {
    // Any selection uses up the preset, clearing included, so a later reload cannot override what
    // the user chose.
    if (m_presetId || m_presetPid) {
        m_presetId.reset();
        m_presetPid.reset();
    }
    qint64 count = m_deviceCount;
    // Another plan starts at its own device count; tapping the selected plan again keeps the count
    // the user set.
    if (plan && (!m_selected || plan->id != m_selected->id)) count = plan->link;
    if (m_presetDevices) {
        // The route's device count applies only to the first plan selected. With a plan of 5
        // devices and a limit of 20 extra, 40 becomes 25 and 2 becomes 5. std::clamp needs ordered
        // bounds, which holds because the limit is never negative.
        if (!m_selected && plan) count = std::clamp(*m_presetDevices, plan->link, plan->link + m_maxExtraDevices);
        m_presetDevices.reset();
    }
    // Comes after the comparisons above, which need the old selection and a plan not yet moved
    // from.
    m_selected = std::move(plan);
    m_deviceCount = count;
    emit changed();
}

void StoreState::selectCard(const QString &type, int index) {
    const auto &list = plansOf(type);
    // An index outside the list is ignored, as when a tap arrives after the list has shrunk.
    if (index >= 0 && index < list.size()) selectPlan(list.at(index));
}

void StoreState::decrease() {
    // Also covers the case of no selection, so m_selected can be dereferenced below.
    if (!canDecrease()) return;
    m_deviceCount = std::max(m_deviceCount - 1, m_selected->link);
    emit changed();
}

void StoreState::increase() {
    if (!canIncrease()) return;
    ++m_deviceCount;
    emit changed();
}

QString StoreState::deviceLabel() const {
    return m_deps.l10n.translate(m_deviceCount == 1 ? QStringLiteral("checkout_device") : QStringLiteral("checkout_device_plural"));
}

QString StoreState::totalText() const {
    return m_selected ? formatPlanPrice(*m_selected, false, planTotal(*m_selected, m_deviceCount)) : QString();
}

void StoreState::refresh() {
    // Set and announced before the task starts, so it cannot overwrite the result of a load that
    // answers at once.
    m_refreshState = QStringLiteral("refreshing");
    emit changed();
    m_tasks.start(refreshPlans());
}

QCoro::Task<> StoreState::refreshPlans() {
    QPointer<StoreState> self(this);
    LoadPlansOptions options;
    // The store's products are asked for again with the plans they sell.
    options.showIAP = m_products != nullptr;
    VESK_AWAIT_AS(const PlansController::Outcome outcome,
                  m_deps.plans.loadPlans(QStringLiteral("buy"), userToken(m_deps.account), options));
    if (!self) co_return;
    if (outcome.done() && m_selected) {
        const bool listed = std::any_of(outcome.value->cbegin(), outcome.value->cend(),
                                        [&](const auto &p) { return p->pid == m_selected->pid; });
        if (!listed) selectPlan(nullptr);
    }
    // A skipped load is no failure to the user, so the header shows it as done.
    const bool done = outcome.done() || outcome.kind == PlansController::Outcome::Kind::Skipped;
    m_refreshState = done ? QStringLiteral("done") : QStringLiteral("failed");
    emit changed();
    if (!done) co_return;
    // The success note is a moment's confirmation, not a state.
    VESK_AWAIT(pauseFor(*this, std::chrono::seconds(1)));
    // Another pull during the pause may have set "refreshing" or "failed", which must not be
    // wiped.
    if (m_refreshState != QLatin1String("done")) co_return;
    m_refreshState.clear();
    emit changed();
}

void StoreState::checkoutPressed() {
    // The coroutine dereferences m_selected without a check of its own.
    if (!m_selected) return;
    m_tasks.start(chooseMethodAndCheckout());
}

QCoro::Task<> StoreState::chooseMethodAndCheckout() {
    QPointer<StoreState> self(this);
    const DialogHandle dialog = m_deps.dialogs.open(PaymentMethodDialog(m_deps.l10n, m_deps.config));
    // Plan and count are copied so that the logged event describes one state, whatever happens to
    // the selection while the dialog is open.
    const Plan plan = *m_selected;
    const qint64 devices = m_deviceCount;
    // Prices are held in hundredths: 2990 is logged as 29.9. "item_category2" carries the devices
    // the plan includes, "item_variant" the number chosen, and "price" is the plan alone, while
    // the event's value is the total with extra devices.
    QVariantMap item{{QStringLiteral("currency"), QStringLiteral("CNY")},
                     {QStringLiteral("item_category"), plan.type},
                     {QStringLiteral("item_category2"), QStringLiteral("link-%1").arg(plan.link)},
                     {QStringLiteral("item_name"), plan.name(m_deps.l10n.language())},
                     {QStringLiteral("item_variant"), QStringLiteral("link-%1").arg(devices)},
                     {QStringLiteral("price"), double(planPrice(plan)) / 100},
                     {QStringLiteral("quantity"), 1}};
    if (plan.pid) item.insert(QStringLiteral("item_id"), *plan.pid);
    m_deps.analytics.logBeginCheckout(double(planTotal(plan, devices)) / 100, QStringLiteral("CNY"), {item});
    VESK_AWAIT_AS(const QVariant chosen, dialog.result());
    // A dialog that ends without a method yields no usable string, and the checkout stops with the
    // selection kept.
    if (!self || chosen.typeId() != QMetaType::QString || chosen.toString().isEmpty()) co_return;
    m_tasks.start(startCheckout(chosen.toString()));
    m_deps.analytics.logEvent(QStringLiteral("payment_selected"));
}

QCoro::Task<> StoreState::startCheckout(QString method) {
    QPointer<StoreState> self(this);
    if (!m_deps.account.isSignedIn()) {
        AccountPrompts &prompts = m_deps.prompts;
        VESK_AWAIT(prompts.showAccountRequiredPrompt());
        co_return;
    }
    // Checked again because the dialog was open in between: the plan may have been dropped by a
    // reload, or another checkout started.
    if (m_busy || !m_selected) co_return;
    // Set before the first wait of the checkout, so a second call finds it and leaves.
    m_busy = true;
    emit changed();
    const DialogHandle loading = showLoadingDialog(m_deps.dialogs);
    const Plan plan = *m_selected;
    // The backend is sent the devices beyond the plan's own: 8 chosen on a plan of 5 gives 3, and
    // 5 gives 0.
    const qint64 extra = m_deviceCount > plan.link ? m_deviceCount - plan.link : 0;
    OrderedMap fields{{QStringLiteral("pid"), plan.pid ? QVariant(*plan.pid) : QVariant()},
                      {QStringLiteral("currency"), QVariant()},
                      {QStringLiteral("link"), QString::number(extra)}};
    VESK_AWAIT_AS(const PlansController::CheckoutOutcome outcome, m_deps.plans.checkout(method, fields));
    // Busy and the loading dialog end whatever the outcome, the session
    // ending and a checkout the holder was already running included.
    loading.close();
    // The dialog handle is a local and can be closed without the page; the busy flag belongs to
    // the page and cannot be touched if it is gone.
    if (!self) co_return;
    m_busy = false;
    emit changed();
    // An outcome that is neither done nor failed ends quietly, without a message.
    if (outcome.done()) {
        onCheckoutResult(*outcome.value, method);
    } else if (outcome.failed()) {
        AppDialog d;
        d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
        d.title = m_deps.l10n.translate(QStringLiteral("checkout_failed"));
        d.titleColor = QColor::fromRgba(kErrorRed);
        d.message = outcome.message();
        m_tasks.start(m_deps.dialogs.show(d));
    }
}

void StoreState::onCheckoutResult(QVariantMap result, const QString &method) {
    // The order exists now, so the plan is deselected and the checkout button does nothing until
    // one is picked again.
    m_selected.reset();
    emit changed();
    // An answer without an address leaves the user on the store page, with nothing opened.
    if (!result.contains(QStringLiteral("payurl"))) return;
    const QString payUrl = result.value(QStringLiteral("payurl")).toString();
    const bool qr = result.value(QStringLiteral("mode")).toString().toLower() == QLatin1String("qrcode");
    const QString logged = paymentAddressForLog(payUrl);
    // A QR payment is not opened here, only logged; the pending page receives the QR flag through
    // its own lookup.
    if (qr) {
        m_deps.analytics.logEvent(QStringLiteral("payment_link"), {{QStringLiteral("url"), logged}});
    } else {
        OpenUrlOptions o;
        o.type = QStringLiteral("launch_url_payment_link");
        o.params = {{QStringLiteral("url"), logged}};
        // The address is the backend's answer: opened as it stands.
        o.raw = true;
        o.origin = UrlOrigin::Outside;
        m_deps.urls.startOpenUrl(payUrl, o);
    }
    OpenRouteOptions route;
    // Only the order id travels. The route's factory fetches address and amount from the plans
    // controller by this id.
    route.query = QVariantMap{{QStringLiteral("oid"), result.value(QStringLiteral("oid")).toString()}};
    m_deps.navigator.startOpenRoute(QStringLiteral("paymentPending"), route);
}

} // namespace vesk
