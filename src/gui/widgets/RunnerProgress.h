#pragma once

#include <QProgressBar>

// A progress bar counting the steps of a running task, text centred. With a text, the bar shows
// that text instead of the percentage.
class RunnerProgress : public QProgressBar {
    Q_OBJECT

public:
    explicit RunnerProgress(QWidget* parent = nullptr, int max_steps = 6, const QString& text = {});
};
