#pragma once

#include <QWidget>
#include <array>
#include <vector>

class QGridLayout;

// The palette colours a picture needs, most used first: a chip, the name and the cell count,
// four to a row. A click on an item with a palette index chooses that colour; an item a run
// skips says so under its count.
class NeededColorsView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int COLUMNS = 4;

    struct Item {
        std::array<int, 3> rgb;
        QString name;
        int count = 0;
        int index = -1;  // its palette index; -1 for an item that cannot be chosen
        bool skipped = false;
    };

    explicit NeededColorsView(QWidget* parent = nullptr);

    // Replaces the whole content.
    void set_items(const std::vector<Item>& items);

    QGridLayout* grid() const { return grid_; }

  signals:
    void color_chosen(int index);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QGridLayout* grid_;
};
