// The History window's Fleet page: the fleet report's tables in the window, over the store the
// window reads. Main thread only.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QWidget>

#include "history/fleet.h"

namespace history {

class Source;

class FleetPage : public QWidget {
  public:
    explicit FleetPage(QWidget* parent = nullptr);

    // Reload: read the fleet from source again, keeping the choice of runs made.
    void reload(Source* source);

    // What the page shows, for its users' scripts and checks.
    QComboBox* runsChoice() const { return choice; }
    QTableWidget* figuresTable() const { return grid; }
    QTableWidget* spreadTable() const { return spread; }
    QTableWidget* slowerTable() const { return slower; }
    QLabel* summaryLabel() const { return summary; }

  private:
    void show(const Fleet& fleet);

    Source* source = nullptr;
    QComboBox* choice = nullptr;
    QTableWidget *grid = nullptr, *spread = nullptr, *slower = nullptr;
    QLabel* summary = nullptr;
    bool filling = false;
};

} // namespace history
