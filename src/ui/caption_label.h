#pragma once

#include <QLabel>
#include <QString>

// A caption that never runs off its edges. It wraps as a word-wrapped label does; a file name
// in it that is wider than the line, and any other piece that cannot be broken across lines,
// is shortened in the middle with "…", and the whole text is then its tooltip. text() is always
// the whole text, however it was set.
class CaptionLabel : public QLabel {
  public:
    explicit CaptionLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // Shows `text`, of which the `name_length` characters from `name_from` are a file name:
    // when the line holding it is too wide, the name is shortened first, to leave the rest of
    // its line whole where it can.
    void set_caption(const QString& text, int name_from, int name_length);

    // The text as it is drawn at the label's current width.
    QString shown_text() const;
    // Whether some of the text is left out at the current width.
    bool elided() const { return shown_text() != text(); }

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The text as drawn in `width` pixels of line.
    QString shown_for(int width) const;
    void refresh_tooltip();
    int flags() const;

    // What set_caption was last given; its name applies while text() is still that.
    QString caption_;
    int name_from_ = 0;
    int name_length_ = 0;
};
