#pragma once

#include <QTableView>

// The workspace's list of spectra: one line per spectrum, its check box and its name, one row
// height for all. Built on a one-column table without headers or grid, because a table adds a
// row at the end without laying out the rows before it: a run that keeps every new spectrum
// adds its ten-thousandth row as fast as its tenth.
class SpectrumListView : public QTableView {
    Q_OBJECT

public:
    explicit SpectrumListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // The height of a checkable one-line row in the current font and style.
    void fitRowHeight();
};
