#pragma once
#include <QHash>
#include <QImage>
#include <QQuickPaintedItem>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vesk {

class ImageCache;

// The pictures of one notice: network pictures (http and https) come
// through the image cache and show a progress ring while they load and
// nothing when they fail; other pictures (assets, data addresses) are the
// document's own.
class NoticePictures : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    struct Picture {
        enum class State { Loading, Ready, Failed } state = State::Loading;
        QImage image;
        qint64 received = 0;
        qint64 total = -1;
        // The ring's share of a full turn; none while the size is unknown.
        std::optional<double> progress() const;
    };
    static constexpr qreal kRingSize = 28;
    static constexpr qreal kRingStroke = 4;

    explicit NoticePictures(QObject *parent = nullptr) : QObject(parent) {}
    ~NoticePictures() override { *m_alive = false; }

    // Starts loading the network pictures of the document not known yet.
    void load(const QTextDocument &document, ImageCache &cache);
    bool loading() const;
    const Picture *picture(const QString &source) const;
    // The angle of the turning ring of pictures whose size is unknown.
    void setSpinAngle(int degrees) { m_spinAngle = degrees; }

    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument, const QTextFormat &format) override;

    static bool isNetworkSource(const QString &source);

Q_SIGNALS:
    // A picture arrived, failed or made progress.
    void changed();

private:
    QHash<QString, Picture> m_pictures;
    int m_spinAngle = 0;
    // Loads that end after this object went away see it false.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A notice as rendered HTML (the sanitiser's output): laid out and painted
// with its pictures, its links reported when tapped. Taps beside a link go
// on to what lies below.
class NoticeView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString renderedHtml READ renderedHtml WRITE setRenderedHtml NOTIFY renderedHtmlChanged)
    Q_PROPERTY(bool loadingPictures READ loadingPictures NOTIFY picturesChanged)
public:
    explicit NoticeView(QQuickItem *parent = nullptr);

    QString renderedHtml() const { return m_html; }
    void setRenderedHtml(const QString &html);
    bool loadingPictures() const { return m_pictures->loading(); }
    // The address of the link at a point of the item; empty beside links.
    Q_INVOKABLE QString linkAt(qreal x, qreal y) const;
    // The image cache comes from the engine's bound services; tests may set it.
    void setCache(ImageCache *cache);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void renderedHtmlChanged();
    void picturesChanged();
    void linkActivated(const QString &link);

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;

private:
    void relayout();
    void onPicturesChanged();

    QString m_html;
    QTextDocument m_document;
    NoticePictures *m_pictures;
    ImageCache *m_cache = nullptr;
    QString m_pressedLink;
    QTimer m_spin; // turns the rings of pictures of unknown size
    int m_spinAngle = 0;
};

} // namespace vesk
