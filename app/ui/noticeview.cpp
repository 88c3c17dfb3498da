/*
 * Lays out and paints a notice with Qt's text document, and supplies the document's pictures
 * itself. Setting the text or the cache starts the fetches; each progress report or result updates
 * the stored picture and emits a change, on which the view lays out again and repaints. While the
 * document is laid out and drawn, it asks the picture handler for the size and drawing of each
 * image, and the answer depends on that picture's state. A timer in the view turns the ring of
 * pictures whose download size is unknown.
 */
#include "app/ui/noticeview.h"

#include "app/ui/theme.h"
#include "app/ui/webimageprovider.h"
#include "app/ui/webimages.h"
#include "platform/imagecache.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QPainter>
#include <QQmlEngine>
#include <QTextBlock>
#include <QTextFragment>
#include <QUrl>

namespace vesk {

namespace {

// Twenty steps of 18 degrees make a full turn, so the ring goes round about once a second.
constexpr int kSpinStepMs = 50;
constexpr int kSpinStepDegrees = 18;

// The size a picture takes: its width and height attributes when given
// (one of them keeps the proportions), no wider than the text.
QSizeF placedSize(const QSizeF &natural, const QTextImageFormat &format, qreal maxWidth) {
    // For example, a 400 by 200 picture with only width 300 becomes 300 by 150; in a text 150 wide
    // it is then reduced to 150 by 75.
    QSizeF size = natural;
    const bool hasWidth = format.hasProperty(QTextFormat::ImageWidth);
    const bool hasHeight = format.hasProperty(QTextFormat::ImageHeight);
    if (hasWidth && hasHeight) size = QSizeF(format.width(), format.height());
    else if (hasWidth && natural.width() > 0) size = QSizeF(format.width(), format.width() * natural.height() / natural.width());
    else if (hasHeight && natural.height() > 0) size = QSizeF(format.height() * natural.width() / natural.height(), format.height());
    // A document without a set width reports -1, which means no limit here.
    if (maxWidth > 0 && size.width() > maxWidth) size = QSizeF(maxWidth, size.height() * maxWidth / size.width());
    return size;
}

// The document may hold a picture as an image, a pixmap or encoded bytes; anything else, or
// nothing, gives a null image.
QImage documentImage(QTextDocument *doc, const QString &source) {
    const QVariant resource = doc->resource(QTextDocument::ImageResource, QUrl(source));
    if (resource.typeId() == QMetaType::QImage) return resource.value<QImage>();
    if (resource.typeId() == QMetaType::QPixmap) return resource.value<QPixmap>().toImage();
    if (resource.typeId() == QMetaType::QByteArray) return QImage::fromData(resource.toByteArray());
    return {};
}

} // namespace

std::optional<double> NoticePictures::Picture::progress() const {
    // The total starts at -1, and a total smaller than what has arrived cannot be right; both
    // count as unknown. 50 of 200 bytes gives 0.25.
    if (total <= 0 || total < received) return std::nullopt;
    return double(received) / double(total);
}

bool NoticePictures::isNetworkSource(const QString &source) {
    const QString scheme = QUrl(source).scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

// Pictures are keyed by address, so one that appears twice is fetched once. Entries are not
// removed: setting another text reuses them, and a failed picture is not fetched again.
void NoticePictures::load(const QTextDocument &document, ImageCache &cache) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            const QString source = format.toImageFormat().name();
            if (!isNetworkSource(source) || m_pictures.contains(source)) continue;
            // Entered before the fetch starts, so that a second use of the address further on
            // finds it.
            m_pictures.insert(source, Picture{});
            std::weak_ptr<bool> alive = m_alive;
            auto progress = [this, alive, source](qint64 received, qint64 total) {
                if (alive.expired() || !*alive.lock()) return;
                // Looked up afresh on each call, because inserting other pictures may move the
                // entries of the hash.
                Picture &p = m_pictures[source];
                p.received = received;
                p.total = total;
                emit changed();
            };
            // The lambda captures nothing and takes all it needs as parameters: parameters live in
            // the coroutine's frame, while captures would die with the temporary lambda at the end
            // of this statement.
            [](NoticePictures *self, std::weak_ptr<bool> alive, ImageCache &cache, QString source,
               ImageFetchProgress progress) -> QCoro::Task<> {
                ImageFetchResult fetched;
                try {
                    auto pending = cache.fetch(QUrl(source), std::move(progress));
                    fetched = co_await std::move(pending);
                } catch (const std::exception &) {
                    // An exception ends as a failed picture, not as a ring that turns for good.
                    fetched.error = ImageFetchError::Network;
                }
                // This object may have been destroyed during the wait, so self must not be touched
                // before this check.
                const auto flag = alive.lock();
                if (!flag || !*flag) co_return;
                Picture &p = self->m_pictures[source];
                // A file that was fetched but cannot be read as an image leaves the image null and
                // so counts as failed.
                if (fetched.ok()) p.image = readCachedImage(fetched.file);
                p.state = p.image.isNull() ? Picture::State::Failed : Picture::State::Ready;
                emit self->changed();
            }(this, alive, cache, source, progress);
        }
    }
}

bool NoticePictures::loading() const {
    for (const Picture &p : m_pictures)
        if (p.state == Picture::State::Loading) return true;
    return false;
}

// The pointer goes into the hash, so use it at once and do not keep it across a load.
const NoticePictures::Picture *NoticePictures::picture(const QString &source) const {
    const auto it = m_pictures.constFind(source);
    return it == m_pictures.constEnd() ? nullptr : &*it;
}

QSizeF NoticePictures::intrinsicSize(QTextDocument *doc, int, const QTextFormat &format) {
    const QTextImageFormat image = format.toImageFormat();
    const QString source = image.name();
    // No address, or a picture that failed: no gap.
    if (source.isEmpty()) return {};
    const qreal maxWidth = doc->textWidth();
    if (isNetworkSource(source)) {
        const Picture *p = picture(source);
        // The width and height attributes count only once the picture is ready; until then the
        // ring's own size is reserved.
        if (!p || p->state == Picture::State::Loading) return QSizeF(kRingSize, kRingSize);
        if (p->state == Picture::State::Failed) return {};
        return placedSize(p->image.size(), image, maxWidth);
    }
    const QImage own = documentImage(doc, source);
    return own.isNull() ? QSizeF() : placedSize(own.size(), image, maxWidth);
}

void NoticePictures::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int, const QTextFormat &format) {
    const QString source = format.toImageFormat().name();
    if (source.isEmpty()) return;
    if (!isNetworkSource(source)) {
        const QImage own = documentImage(doc, source);
        if (!own.isNull()) painter->drawImage(rect, own);
        return;
    }
    const Picture *p = picture(source);
    if (p && p->state == Picture::State::Ready) {
        painter->drawImage(rect, p->image);
        return;
    }
    if (p && p->state == Picture::State::Failed) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor::fromRgba(Theme::kBrand), kRingStroke, Qt::SolidLine, Qt::FlatCap));
    // The pen is centred on the outline, so the ring is drawn inset to keep its stroke inside the
    // rectangle: 28 wide leaves an outline of 20.
    const QRectF ring = rect.adjusted(kRingStroke, kRingStroke, -kRingStroke, -kRingStroke);
    // A known share grows clockwise from the top: 0.25 starts at 1440 and spans -1440. Otherwise a
    // quarter arc is drawn, whose start moves clockwise as the angle grows.
    const std::optional<double> share = p ? p->progress() : std::nullopt;
    // Qt counts arcs in sixteenths of a degree, from three o'clock, anticlockwise.
    if (share) painter->drawArc(ring, 90 * 16, -int(*share * 360 * 16));
    else painter->drawArc(ring, -m_spinAngle * 16, 90 * 16);
    painter->restore();
}

NoticeView::NoticeView(QQuickItem *parent) : QQuickPaintedItem(parent), m_pictures(new NoticePictures(this)) {
    // Replaces the layout's own image handling, so sizes and drawing of images come from
    // m_pictures.
    m_document.documentLayout()->registerHandler(QTextFormat::ImageObject, m_pictures);
    m_document.setDocumentMargin(0);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    connect(m_pictures, &NoticePictures::changed, this, &NoticeView::onPicturesChanged);
    m_spin.setInterval(kSpinStepMs);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + kSpinStepDegrees) % 360;
        m_pictures->setSpinAngle(m_spinAngle);
        update();
    });
}

// The document must be set before load, which reads the addresses from it. Without a cache yet,
// setCache starts the loading later.
void NoticeView::setRenderedHtml(const QString &html) {
    if (html == m_html) return;
    m_html = html;
    m_document.setHtml(html);
    if (m_cache) m_pictures->load(m_document, *m_cache);
    relayout();
    emit renderedHtmlChanged();
    onPicturesChanged();
}

void NoticeView::setCache(ImageCache *cache) {
    m_cache = cache;
    if (m_cache) m_pictures->load(m_document, *m_cache);
    onPicturesChanged();
}

void NoticeView::componentComplete() {
    QQuickPaintedItem::componentComplete();
    // A cache set before completion is kept.
    if (!m_cache) {
        if (QQmlEngine *engine = qmlEngine(this)) setCache(&boundViewService<WebImages>(engine)->cache());
    }
}

void NoticeView::onPicturesChanged() {
    // Only rings whose size is unknown turn; the timer runs while one shows.
    bool spinning = false;
    // The stored pictures may include some of an earlier text, so loading() alone is not enough
    // and the current document is searched for a ring to turn.
    if (m_pictures->loading()) {
        for (QTextBlock block = m_document.begin(); block.isValid() && !spinning; block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (!f.isImageFormat()) continue;
                const NoticePictures::Picture *p = m_pictures->picture(f.toImageFormat().name());
                if (p && p->state == NoticePictures::Picture::State::Loading && !p->progress()) spinning = true;
            }
        }
    }
    // Starting a running timer would restart its interval, and frequent progress reports could
    // then hold back the next step.
    if (spinning && !m_spin.isActive()) m_spin.start();
    if (!spinning) m_spin.stop();
    // A picture's arrival changes the layout.
    m_document.markContentsDirty(0, m_document.characterCount());
    relayout();
    emit picturesChanged();
}

void NoticeView::relayout() {
    // Without a width yet the text is laid out unwrapped, and its ideal width becomes the implicit
    // width.
    m_document.setTextWidth(width() > 0 ? width() : -1);
    setImplicitWidth(m_document.idealWidth());
    setImplicitHeight(m_document.size().height());
    update();
}

void NoticeView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Only the width affects wrapping. A height change is left out, as relayout itself may cause
    // one through the implicit height.
    if (newGeometry.width() != oldGeometry.width()) relayout();
}

void NoticeView::paint(QPainter *painter) {
    QAbstractTextDocumentLayout::PaintContext context;
    // Text without a colour of its own is black, whatever the system palette says.
    context.palette.setColor(QPalette::Text, Qt::black);
    m_document.documentLayout()->draw(painter, context);
}

// Item and document coordinates are the same, because the document is painted at the origin.
QString NoticeView::linkAt(qreal x, qreal y) const { return m_document.documentLayout()->anchorAt(QPointF(x, y)); }

void NoticeView::mousePressEvent(QMouseEvent *event) {
    m_pressedLink = linkAt(event->position().x(), event->position().y());
    // Beside a link the press belongs to what lies below (an ad's tap area).
    if (m_pressedLink.isEmpty()) event->ignore();
    else event->accept();
}

void NoticeView::mouseReleaseEvent(QMouseEvent *event) {
    const QString link = linkAt(event->position().x(), event->position().y());
    // A tap counts only when press and release hit the same address, so sliding off a link cancels
    // it.
    if (!link.isEmpty() && link == m_pressedLink) emit linkActivated(link);
    m_pressedLink.clear();
}

void NoticeView::hoverMoveEvent(QHoverEvent *event) {
    const bool overLink = !linkAt(event->position().x(), event->position().y()).isEmpty();
    setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace vesk
