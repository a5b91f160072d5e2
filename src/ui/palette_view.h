#pragma once

#include <QWidget>
#include <array>
#include <vector>

class QGridLayout;

// The palette colours a picture needs, most used first: a chip, the name and the cell count,
// four to a row.
class NeededColorsView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int COLUMNS = 4;

    struct Item {
        std::array<int, 3> rgb;
        QString name;
        int count = 0;
    };

    explicit NeededColorsView(QWidget* parent = nullptr);

    // Replaces the whole content.
    void set_items(const std::vector<Item>& items);

    QGridLayout* grid() const { return grid_; }

  private:
    QGridLayout* grid_;
};
