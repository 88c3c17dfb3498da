/*
 * Lets an outside process drive and inspect the running application over a local socket, in builds
 * that define VESK_AUTOMATION. Each line received is one JSON request; it runs as its own task,
 * which looks the command up by name, awaits it and writes one line of JSON back. A command
 * reports failure by throwing a std::exception, whose text becomes the answer's error. The
 * built-in commands find items by objectName and send input events to their window, or act on the
 * tray, the links and the window. The press, move and release commands share the held position and
 * window, so they work only in that order.
 */
#ifdef VESK_AUTOMATION
#include "app/shell/automation.h"

#include "app/foundation/awaitnamed.h"
#include "app/foundation/logsink.h"
#include "app/shell/traymenu.h"
#include "app/shell/windowmanager.h"
#include "platform/linksource.h"

#include <QDesktopServices>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <stdexcept>

namespace vesk {

namespace {
std::runtime_error fail(const QString &why) { return std::runtime_error(why.toStdString()); }

// Depth first, the item before its children, so the first match in child order wins when a name
// occurs twice. An invisible item is still searched below.
QQuickItem *searchItem(QQuickItem *item, const QString &name, bool visibleOnly) {
    if (!item) return nullptr;
    if (item->objectName() == name && (!visibleOnly || item->isVisible())) return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = searchItem(child, name, visibleOnly)) return found;
    return nullptr;
}

// Throws instead of returning null, so commands may use the result directly and the client still
// learns which name was missing.
QQuickItem *requireItem(const Automation &automation, const QJsonObject &req) {
    const QString name = req.value("objectName").toString();
    QQuickItem *item = automation.findItem(name);
    if (!item) throw fail(QStringLiteral("no item named '%1'").arg(name));
    return item;
}

// Where an item lies once the window has laid it out. A person presses on
// what a frame showed; a command can come before the frame that positions
// a just-opened dialog's rows, and would press where the row is not yet.
QPoint laidOutCenter(QQuickItem *item) {
    // Holds the item first and the root last; the two passes below walk it in opposite directions.
    QList<QQuickItem *> chain;
    for (QQuickItem *i = item; i; i = i->parentItem()) chain.append(i);
    // Sizes settle from the item up, positions from the window down.
    for (QQuickItem *i : chain) i->ensurePolished();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->ensurePolished();
    // Mapped only after both passes, since polishing can change the size as well as the position.
    // Scene coordinates are the window's own, as the mouse events need them.
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A null result for a variant that does hold something means JSON has no form for it. It is sent
// as a number or text, so the client can tell it from a value that really is null.
QJsonValue toJson(const QVariant &v) {
    const QJsonValue j = QJsonValue::fromVariant(v);
    if (j.isNull() && v.isValid() && !v.isNull()) {
        // Flags (input method hints ...) are their number.
        if (v.metaType().flags().testFlag(QMetaType::IsEnumeration)) return v.toInt();
        return v.toString();
    }
    return j;
}
} // namespace

// The window, the tray and the links are held by reference and must outlive this object. The
// built-in commands are registered here, before anyone else can register one.
Automation::Automation(WindowManager &window, TrayMenu &tray, LinkSource &links, const ErrorReporter &errors, QObject *parent)
    : QObject(parent), m_window(window), m_tray(tray), m_links(links), m_tasks(errors) {
    registerBuiltins();
}

// The handlers name this object as their receiver, so they are withdrawn along with it.
Automation::~Automation() {
    for (const QString &scheme : std::as_const(m_recordedSchemes)) QDesktopServices::unsetUrlHandler(scheme);
}

// QDesktopServices invokes this through the string "recordUrlLaunch", so a rename must change that
// string too, and the method must stay invokable by name.
void Automation::recordUrlLaunch(const QUrl &url) { m_urlLaunches << url.toString(QUrl::FullyEncoded); }

// Does nothing unless the environment names a socket path, and a second call leaves the existing
// server alone.
void Automation::startFromEnvironment() {
    const QString path = qEnvironmentVariable("VESK_AUTOMATION_SOCKET");
    if (path.isEmpty() || m_server) return;
    listen(path);
}

// A visible item is preferred, so a hidden page that uses the same name does not shadow the one on
// screen. The second search lets a client still find a hidden item and read that it is not
// visible.
QQuickItem *Automation::findItem(const QString &objectName) const {
    QQuickView *view = m_window.view();
    if (!view || objectName.isEmpty()) return nullptr;
    if (QQuickItem *visible = searchItem(view->contentItem(), objectName, true)) return visible;
    return searchItem(view->contentItem(), objectName, false);
}

// Opacity is checked up the whole parent chain: an opaque button in a popup faded to 0.4 does not
// count as taking input.
bool Automation::takesInput(const QQuickItem *item) {
    if (!item || !item->isVisible()) return false;
    for (const QQuickItem *i = item; i; i = i->parentItem())
        if (i->opacity() < 1.0) return false;
    return true;
}

bool Automation::clickAt(QPointF windowPoint) {
    QQuickView *view = m_window.view();
    if (!view) return false;
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, windowPoint.toPoint());
    return true;
}

bool Automation::pressKey(QKeyCombination key) {
    QQuickView *view = m_window.view();
    if (!view) return false;
    QTest::keyClick(view, key.key(), key.keyboardModifiers());
    return true;
}

// When the path is taken, a 200 ms connection attempt decides why. If someone answers, the socket
// is left to them; if not, the leftover file is removed and listening is tried once more.
bool Automation::listen(const QString &path) {
    m_server = new QLocalServer(this);
    // Limits the socket to the user who runs the application. It applies when the socket is
    // created, so it has to come before listen.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        // A file left by a dead process is removed; a live listener is not disturbed.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(200)) {
            logMessage(QStringLiteral("Automation socket is in use by another process: ") + path);
            return false;
        }
        QLocalServer::removeServer(path);
        if (!m_server->listen(path)) {
            logMessage(QStringLiteral("Automation socket could not listen: ") + m_server->errorString());
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &Automation::onConnection);
    logMessage(QStringLiteral("Automation listening"));
    return true;
}

// Inserting under an existing name replaces the earlier command, which is how a built-in one can
// be overridden.
void Automation::registerCommand(const QString &name, Command command) { m_commands.insert(name, std::move(command)); }

void Automation::onConnection() {
    // One signal can stand for several waiting connections, so the queue is emptied until it
    // returns null.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // An incomplete line stays buffered until its newline arrives. Requests are started
        // without waiting for one another, so a command that suspends can be answered after a
        // later one; clients match answers by id.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) m_tasks.start(handleLine(socket, socket->readLine()));
        });
    }
}

// Both parameters are taken by value because the coroutine may outlive the caller's variables. The
// QPointer turns null if the client disconnects while the command runs, and the answer is then
// dropped.
QCoro::Task<> Automation::handleLine(QPointer<QLocalSocket> socket, QByteArray line) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(line.trimmed(), &err);
    QJsonObject answer;
    // Valid JSON that is no object, such as a list, is malformed as well. No id could be read, so
    // null is sent.
    if (!doc.isObject()) {
        answer = {{"id", QJsonValue()}, {"ok", false}, {"error", QStringLiteral("malformed request")}};
    } else {
        const QJsonObject req = doc.object();
        // A request without an id yields an undefined value, which insert leaves out, so its
        // answer has no id either.
        answer.insert("id", req.value("id"));
        const QString cmd = req.value("cmd").toString();
        auto it = m_commands.find(cmd);
        if (it == m_commands.end()) {
            answer.insert("ok", false);
            answer.insert("error", QStringLiteral("unknown command '%1'").arg(cmd));
        } else {
            try {
                // A coroutine lambda reads its captures from the function object, not from its own
                // frame. This copy keeps them alive across the await even if the command is
                // replaced meanwhile.
                Command command = it.value();
                VESK_AWAIT_AS(const QJsonValue value, command(req));
                answer.insert("ok", true);
                answer.insert("value", value);
            } catch (const std::exception &e) {
                // WaitCancelled is no std::exception, so it passes this handler and the request
                // ends without an answer.
                answer.insert("ok", false);
                answer.insert("error", QString::fromUtf8(e.what()));
            }
        }
    }
    if (socket) {
        socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
    }
}

void Automation::registerBuiltins() {
    // A missing item is a normal answer here, not an error as in the commands that use
    // requireItem, so a client can ask repeatedly until the item appears.
    registerCommand("find", [this](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        QQuickItem *item = findItem(req.value("objectName").toString());
        if (!item) co_return QJsonObject{{"found", false}};
        // A popup takes no input while it fades in: opaque tells when a click will land.
        bool opaque = true;
        for (const QQuickItem *i = item; i && opaque; i = i->parentItem()) opaque = i->opacity() >= 1.0;
        QJsonObject out{{"found", true}, {"visible", item->isVisible()}, {"enabled", item->isEnabled()}, {"opaque", opaque}};
        // An item without a text property gives an invalid variant, and the answer then has no
        // "text" at all, as opposed to an empty one.
        const QVariant text = item->property("text");
        if (text.isValid()) out.insert("text", text.toString());
        // Where the item lies in the window, to find it in a grabbed picture.
        const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        out.insert("rect", QJsonObject{{"x", scene.x()}, {"y", scene.y()}, {"width", scene.width()}, {"height", scene.height()}});
        co_return out;
    });

    // The font a text item asks for and the family the font database
    // matched to it, which is the one its glyphs are drawn with.
    registerCommand("font", [this](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        QQuickItem *item = requireItem(*this, req);
        const QVariant v = item->property("font");
        if (v.typeId() != QMetaType::QFont) throw fail(QStringLiteral("the item has no font"));
        const QFont font = v.value<QFont>();
        co_return QJsonObject{{"family", font.family()}, {"drawnFamily", QFontInfo(font).family()}};
    });

    registerCommand("property", [this](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        QQuickItem *item = requireItem(*this, req);
        const QString name = req.value("name").toString();
        const QVariant v = item->property(name.toUtf8().constData());
        // An invalid variant is how property() reports a name the item does not have.
        if (!v.isValid()) throw fail(QStringLiteral("no property '%1'").arg(name));
        co_return toJson(v);
    });

    registerCommand("click", [this](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        QQuickItem *item = requireItem(*this, req);
        if (!item->isVisible() || !item->isEnabled()) throw fail(QStringLiteral("item is not visible and enabled"));
        QQuickWindow *window = item->window();
        if (!window) throw fail(QStringLiteral("item has no window"));
        // The event goes to the window at the item's centre, not to the item itself, so something
        // lying on top can take the click.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, laidOutCenter(item));
        co_return true;
    });

    // A click at a point of the window ("x", "y"), whatever lies there: the
    // space beside a dialog, say.
    registerCommand("clickAt", [this](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        QQuickView *view = m_window.view();
        if (!view) throw fail(QStringLiteral("no window"));
        // A missing or non-numeric coordinate becomes -1 and is refused below. The far edges are
        // excluded: in a window 400 wide, x may be 399 but not 400.
        const QPointF point(req.value("x").toDouble(-1), req.value("y").toDouble(-1));
        if (point.x() < 0 || point.y() < 0 || point.x() >= view->width() || point.y() >= view->height())
            throw fail(QStringLiteral("the point lies outside the window"));
        clickAt(point);
        co_return true;
    });

    // The left button held down on an item, and let go again, as two steps,
    // so that what a view shows while it is held can be looked at.
    registerCommand("press", [this](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        QQuickItem *item = requireItem(*this, req);
        if (!item->isVisible() || !item->isEnabled()) throw fail(QStringLiteral("item is not visible and enabled"));
        QQuickWindow *window = item->window();
        if (!window) throw fail(QStringLiteral("item has no window"));
        // Remembered for the later move and release; a set m_heldIn is what tells those commands
        // that a button is down.
        m_heldAt = laidOutCenter(item);
        m_heldIn = window;
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, m_heldAt);
        co_return true;
    });
    // The held button moved by ("dx", "dy") in even steps a frame apart, as
    // a hand drags it: a list pulled past its top, say.
    registerCommand("move", [this](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        if (!m_heldIn) throw fail(QStringLiteral("no button is held"));
        const QPoint from = m_heldAt;
        const QPoint by(req.value("dx").toInt(), req.value("dy").toInt());
        constexpr int kSteps = 12;
        // Each position is computed from the start, so rounding does not add up. With dy 120 the
        // steps lie at 10, 20 and so on, and the twelfth lands exactly on 120. The 16 is the delay
        // in milliseconds before each event.
        for (int step = 1; step <= kSteps; ++step) QTest::mouseMove(m_heldIn, from + by * step / kSteps, 16);
        m_heldAt = from + by;
        co_return true;
    });
    registerCommand("release", [this](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        if (!m_heldIn) throw fail(QStringLiteral("no button is held"));
        QTest::mouseRelease(m_heldIn, Qt::LeftButton, Qt::NoModifier, m_heldAt);
        // Forgetting the window makes a second release, or a move after it, fail with an error.
        m_heldIn.clear();
        co_return true;
    });

    registerCommand("type", [this](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        QQuickItem *item = requireItem(*this, req);
        // The characters go to whatever has the focus in the window, so the item must take it
        // first. They carry text but no key code; a key such as Escape needs the "key" command.
        item->forceActiveFocus();
        for (const QChar ch : req.value("text").toString())
            QTest::sendKeyEvent(QTest::Click, item->window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        co_return true;
    });

    // A key pressed in the window, as a person would: it goes to whatever
    // holds the focus. The key is named as QKeySequence spells it ("Escape").
    registerCommand("key", [this](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        QQuickView *view = m_window.view();
        if (!view) throw fail(QStringLiteral("no window"));
        const QKeySequence sequence = QKeySequence::fromString(req.value("key").toString());
        if (sequence.isEmpty()) throw fail(QStringLiteral("no such key"));
        // Only the first combination is pressed: "Ctrl+K, Ctrl+C" sends Ctrl+K alone.
        pressKey(sequence[0]);
        co_return true;
    });

    registerCommand("grab", [this](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        QQuickView *view = m_window.view();
        if (!view) throw fail(QStringLiteral("no window"));
        const QImage image = view->grabWindow();
        const QString path = req.value("path").toString();
        // The file is written as PNG whatever its suffix says. The size answered is that of the
        // image in pixels, which on a scaled screen is larger than the window's own width and
        // height.
        if (path.isEmpty() || !image.save(path, "PNG")) throw fail(QStringLiteral("could not save the picture"));
        co_return QJsonObject{{"width", image.width()}, {"height", image.height()}, {"path", path}};
    });

    registerCommand("link", [this](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        // The text is passed on as it came; the answer says that it was delivered, not that it led
        // anywhere.
        m_links.deliver(req.value("url").toString());
        co_return true;
    });

    registerCommand("tray", [this](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        QJsonArray items;
        // Separators are listed too, so the answer keeps the order and the grouping of the menu.
        for (const auto &i : m_tray.items()) {
            if (i.kind == TrayMenu::Item::Kind::Separator) items.append(QJsonObject{{"separator", true}});
            else items.append(QJsonObject{{"label", i.label}, {"enabled", !i.disabled}});
        }
        co_return items;
    });

    registerCommand("trayClick", [this](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        // Items are picked by label, so the text must match what the "tray" command lists.
        if (!m_tray.activate(req.value("label").toString()))
            throw fail(QStringLiteral("no enabled tray item with that label"));
        co_return true;
    });

    registerCommand("window", [this](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        QQuickView *view = m_window.view();
        if (!view) throw fail(QStringLiteral("no window"));
        co_return QJsonObject{{"visible", view->isVisible()}, {"width", view->width()}, {"height", view->height()},
                              {"title", view->title()}, {"minWidth", view->minimumWidth()}, {"maxWidth", view->maximumWidth()},
                              {"minHeight", view->minimumHeight()}, {"maxHeight", view->maximumHeight()}, {"trayAvailable", m_tray.trayAvailable()}};
    });

    // The window's close button, as the window system delivers its press.
    registerCommand("closeWindow", [this](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        QQuickView *view = m_window.view();
        if (!view) throw fail(QStringLiteral("no window"));
        // The result of close is not looked at: true means the request was made, and the window
        // may still be open. The "window" command tells whether it is visible.
        view->close();
        co_return true;
    });

    // What the desktop is asked to open, recorded (the offscreen platform opens nothing).
    registerCommand("recordUrlLaunches", [this](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        for (const QJsonValue &v : req.value("schemes").toArray()) {
            const QString scheme = v.toString();
            // Each scheme is taken over once, so the destructor has one entry for each to
            // withdraw. From then on its links come to recordUrlLaunch instead of the desktop.
            if (scheme.isEmpty() || m_recordedSchemes.contains(scheme)) continue;
            QDesktopServices::setUrlHandler(scheme, this, "recordUrlLaunch");
            m_recordedSchemes << scheme;
        }
        co_return true;
    });
    registerCommand("urlLaunches", [this](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        // Reading does not clear the list; it holds the launches since recording began, oldest
        // first.
        co_return QJsonArray::fromStringList(m_urlLaunches);
    });

    registerCommand("quit", [this](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        // Leaves by the tray's own quit, and the answer is written only once that call has
        // returned.
        m_tray.quit();
        co_return true;
    });
}

} // namespace vesk
#endif
