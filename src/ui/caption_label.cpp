/*
 * Draws a label's text itself so that pieces too wide for a line are shortened in the middle.
 * shown_for() decides what is drawn for a given width, and painting, height and tooltip all go
 * through it, so they agree with each other. The stored name range guides it only while the label
 * still holds the text given to set_caption().
 */
#include "ui/caption_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

// `line` with every piece between two places a line may break that is wider than `width`
// shortened in the middle to fit.
QString elide_unbreakable(const QString& line, const QFontMetrics& fm, int width) {
    // A line that fits is returned as it is. A longer one is rebuilt piece by piece, and pieces
    // that fit stay whole, since word wrap can place them on lines of their own.
    if (fm.horizontalAdvance(line) <= width) {
        return line;
    }
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
    QString out;
    qsizetype from = 0;
    while (breaks.toNextBoundary() != -1) {
        const qsizetype to = breaks.position();
        if (to <= from) {
            continue;
        }
        QString piece = line.mid(from, to - from);
        // Spaces at a break hang past the line's end; they take no room.
        const QString measured = piece.trimmed();
        if (fm.horizontalAdvance(measured) > width) {
            // The spaces after the piece are put back so that the break behind it survives.
            piece = fm.elidedText(measured, Qt::ElideMiddle, width) +
                    piece.mid(piece.indexOf(measured) + measured.size());
        }
        out += piece;
        from = to;
    }
    return out + line.mid(from);
}

}  // namespace

CaptionLabel::CaptionLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
}

// The range is clamped into the text: with 10 characters, a start of 8 and a length of 5, the name
// becomes the last 2.
void CaptionLabel::set_caption(const QString& text, int name_from, int name_length) {
    caption_ = text;
    name_from_ = std::clamp(name_from, 0, int(text.size()));
    name_length_ = std::clamp(name_length, 0, int(text.size()) - name_from_);
    setText(text);
    refresh_tooltip();
}

int CaptionLabel::flags() const {
    return int(QStyle::visualAlignment(layoutDirection(), alignment())) | Qt::TextWordWrap;
}

QString CaptionLabel::shown_for(int width) const {
    QString shown = text();
    if (width <= 0 || shown.isEmpty()) {
        return shown;
    }
    const QFontMetrics fm = fontMetrics();
    if (shown == caption_ && name_length_ > 0) {
        const QString name = shown.mid(name_from_, name_length_);
        if (fm.horizontalAdvance(name) > width) {
            // The rest of the name's line stays beside it when that leaves the name half
            // the line at least; otherwise the name takes its own line.
            const qsizetype start = shown.lastIndexOf(QLatin1Char('\n'), name_from_ - 1) + 1;
            qsizetype end = shown.indexOf(QLatin1Char('\n'), name_from_ + name_length_);
            if (end < 0) {
                end = shown.size();
            }
            const QString rest =
                shown.mid(start, name_from_ - start) +
                shown.mid(name_from_ + name_length_, end - name_from_ - name_length_);
            int room = width - fm.horizontalAdvance(rest);
            // At a width of 200, a rest of 60 leaves the name 140; a rest of 120 would leave 80,
            // under half, so the name gets all 200.
            if (room < width / 2) {
                room = width;
            }
            shown.replace(name_from_, name_length_, fm.elidedText(name, Qt::ElideMiddle, room));
        }
    }
    QStringList lines = shown.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line = elide_unbreakable(line, fm, width);
    }
    return lines.join(QLatin1Char('\n'));
}

// A hidden label reports its whole text, so it counts as not elided; the refresh in paintEvent()
// corrects the tooltip once it is drawn.
QString CaptionLabel::shown_text() const {
    return isVisible() ? shown_for(contentsRect().width() - 2 * margin()) : text();
}

void CaptionLabel::refresh_tooltip() {
    const QString tip = elided() ? text() : QString();
    if (toolTip() != tip) {
        setToolTip(tip);
    }
}

int CaptionLabel::heightForWidth(int width) const {
    if (text().isEmpty()) {
        return QLabel::heightForWidth(width);
    }
    const QMargins m = contentsMargins();
    // At least 1, because shown_for() returns the text unshortened for a width of 0 or less.
    const int inner = std::max(1, width - m.left() - m.right() - 2 * margin());
    const QRect r =
        fontMetrics().boundingRect(QRect(0, 0, inner, 1 << 20), flags(), shown_for(inner));
    return r.height() + m.top() + m.bottom() + 2 * margin();
}

QSize CaptionLabel::sizeHint() const {
    const QSize hint = QLabel::sizeHint();
    // The height follows the present width, so it matches the lines drawn now; the hint's own
    // width serves only while the label has practically none.
    return {hint.width(), heightForWidth(width() > 1 ? width() : hint.width())};
}

void CaptionLabel::paintEvent(QPaintEvent*) {
    refresh_tooltip();
    QPainter p(this);
    // This is the same inner area that heightForWidth() measures, and flags() is shared too, so
    // the text wraps here as it was measured.
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&p, r, flags(), palette(), isEnabled(), shown_for(r.width()),
                          foregroundRole());
}

void CaptionLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refresh_tooltip();
}
